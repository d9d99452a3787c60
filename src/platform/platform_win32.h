// What the Windows entry alone hands the Windows platform file, beside the
// interface of platform.h.
#ifndef RABATY_PLATFORM_PLATFORM_WIN32_H_
#define RABATY_PLATFORM_PLATFORM_WIN32_H_

namespace rabaty {

// Argument 1 as the wide command line gives it, `exact`, beside its ANSI
// text `ansi`. Where the ANSI text lost characters that the code page lacks,
// the file operations then use the exact text for that path; messages still
// show the ANSI text.
void UseExactArgumentText(const char* ansi, const wchar_t* exact);

}  // namespace rabaty

#endif  // RABATY_PLATFORM_PLATFORM_WIN32_H_
