// What the Windows entries alone hand the Windows platform file, beside the
// interface of platform.h.
#ifndef RABATY_PLATFORM_PLATFORM_WIN32_H_
#define RABATY_PLATFORM_PLATFORM_WIN32_H_

#include <string>
#include <vector>

#include "platform/platform.h"

namespace rabaty {

// The arguments that name files, each by its ANSI text (what the run and its
// messages get) beside its exact text from the wide command line. Where the
// ANSI text lost characters that the code page lacks (a numero sign, a
// subscript digit), the file operations use the exact text for that path.
class ExactArguments {
 public:
  // Notes `exact` under its ANSI text `ansi`; nothing when the code page
  // spells `exact` as `ansi` exactly, so that such a path keeps the ANSI
  // calls. Two arguments of one ANSI text but other exact texts: the first
  // noted is used for both, as the run cannot tell them apart.
  void Add(const std::string& ansi, const std::wstring& exact);
  // The exact text noted for `ansi`; false when there is none.
  bool Find(const std::string& ansi, std::wstring* exact) const;

 private:
  struct Argument {
    std::string ansi;
    std::wstring exact;
  };
  std::vector<Argument> arguments_;
};

// The ANSI text of `wide` as the C runtime makes an argument of it: a
// look-alike ("best fit") or "?" for what the code page lacks.
std::string AnsiArgumentText(const std::wstring& wide);

// The platform, its file operations taking `arguments`' exact texts for
// their ANSI ones (copied). Called once, by the entry, before any file is
// touched; SystemPlatform() then gives the same platform.
Platform& SystemPlatform(const ExactArguments& arguments);

}  // namespace rabaty

#endif  // RABATY_PLATFORM_PLATFORM_WIN32_H_
