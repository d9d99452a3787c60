/*
 * Decides from file facts whether an opened input still matches its name and whether a work file
 * may be emptied. OpenWorkFile checks its own facts against those of the file being read before it
 * restarts the work file.
 */
#include "app/file_policy.h"

namespace rabaty {

namespace {

bool SameFile(const FileFacts& a, const FileFacts& b) {
  // The volume and index together identify a file, whatever name reaches it.
  return a.volume == b.volume && a.index == b.index;
}

}  // namespace

bool SameUnchangedFile(const FileFacts& then, const FileFacts& now) {
  return now.kind == FileKind::kRegular && then.kind == FileKind::kRegular && SameFile(then, now) &&
         now.size == then.size && now.modified == then.modified;
}

bool UnchangedSinceOpening(Platform& platform, const InputFile& file, const std::string& path) {
  FileFacts now;
  FileFacts named;
  // Checking both the opening and the name catches both a change to the file and another file
  // moved in under its name.
  return file.CurrentFacts(&now) && SameUnchangedFile(file.OpenedFacts(), now) &&
         platform.FactsOfName(path, &named) && SameUnchangedFile(file.OpenedFacts(), named);
}

bool IsPlainFileOfOurOwn(const FileFacts& work, const FileFacts& reading) {
  // A kMissing reading compares with nothing, so only the work file's own facts decide.
  return work.kind == FileKind::kRegular && work.links == 1 && !work.hidden_or_system &&
         (reading.kind == FileKind::kMissing || !SameFile(work, reading));
}

std::unique_ptr<OutputFile> OpenWorkFile(Platform& platform, const std::string& path,
                                         const FileFacts& reading) {
  std::unique_ptr<OutputFile> work = platform.OpenForWriting(path);
  FileFacts facts;
  // Restart is reached only after every check passes, so a file that fails them is not emptied.
  if (!work || !work->Facts(&facts) || !IsPlainFileOfOurOwn(facts, reading) || !work->Restart()) {
    return nullptr;
  }
  return work;
}

}  // namespace rabaty
