// The whole run of the program: load the rates, rewrite the order file, and
// replace it by the discount blocks.
#ifndef RABATY_APP_RUN_DISCOUNT_PASS_H_
#define RABATY_APP_RUN_DISCOUNT_PASS_H_

#include <cstdint>

#include "app/argument_vector.h"
#include "platform/platform.h"

namespace rabaty {

// The messages, in Windows-1250 ("ó" 0xF3, "ł" 0xB3, "ą" 0xB9). The hex
// escapes stand apart from the letters after them, which would otherwise
// continue the escape.
inline constexpr const char kMissingArgumentText[] =
    "Brak parametru - plik z definicjami rabat\xF3w";
inline constexpr const char kMissingArgumentCaption[] = "uwaga";
inline constexpr const char kDefinitionsOpenText[] =
    "B\xB3\xB9"
    "d otwarcia pliku z definicjami rabat\xF3w wg grup";
inline constexpr const char kOrderOpenText[] =
    "B\xB3\xB9"
    "d otwarcia pliku Zamowienie.txt";
inline constexpr const char kWorkOpenText[] =
    "B\xB3\xB9"
    "d otwarcia pliku Zamowienie.$$$";
inline constexpr const char kWorkWriteText[] =
    "B\xB3\xB9"
    "d zapisu pliku Zamowienie.$$$";
inline constexpr const char kWorkCaption[] = "Uwaga";

inline constexpr const char kOrderFileName[] = "Zamowienie.txt";
inline constexpr const char kWorkFileName[] = "Zamowienie.$$$";
// The order file's name while it is moved aside during its replacement
// ("Zamowienie.txt.$$$"): the order file's name and this ending.
inline constexpr const char kAsideEnding[] = ".$$$";

// Runs the discount pass with argument 1 as the definitions file, in the
// current directory of `platform`. Every failure is one message box, after
// which nothing more is done. Returns 0 on every path: the exit status of the
// program. One run at a time: the buffers of the files are the run's own, in
// static storage.
int32_t RunDiscountPass(Platform& platform, const ArgumentVector& arguments);

}  // namespace rabaty

#endif  // RABATY_APP_RUN_DISCOUNT_PASS_H_
