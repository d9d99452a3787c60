// What the run makes of the facts that the platform reports about a file:
// when a file is unchanged since its opening, and when a work file is a
// plain file of the run's own. One policy for every target.
#ifndef RABATY_APP_FILE_POLICY_H_
#define RABATY_APP_FILE_POLICY_H_

#include <memory>
#include <string>

#include "platform/platform.h"

namespace rabaty {

// Whether `now` describes the regular file that `then` described, unchanged:
// the same file (volume and index), the same size and the same modification
// time. A change that keeps the size and falls within one tick of the file
// system's clock (a few milliseconds) goes unseen.
bool SameUnchangedFile(const FileFacts& then, const FileFacts& now);

// Whether `file` still reads the file that `path` names, and neither has
// changed since the opening. False when anything differs or cannot be told.
bool UnchangedSinceOpening(Platform& platform, const InputFile& file, const std::string& path);

// Whether a work file of these facts may be emptied and written: a regular
// file on a disk, with a single link (a hard link to the definitions or to
// another till's order would be emptied with it), not hidden or a system
// file, and not the file `reading` describes (the order under another name).
// `reading` of kind kMissing stands for no file.
bool IsPlainFileOfOurOwn(const FileFacts& work, const FileFacts& reading);

// Opens the work file `path`, and empties it when it is a plain file of our
// own. Null, changing nothing inside the folder or outside it, for anything
// else: a link, a FIFO, a device, a directory, a hard link, a file that
// another opening holds, or the file that `reading` describes.
std::unique_ptr<OutputFile> OpenWorkFile(Platform& platform, const std::string& path,
                                         const FileFacts& reading);

}  // namespace rabaty

#endif  // RABATY_APP_FILE_POLICY_H_
