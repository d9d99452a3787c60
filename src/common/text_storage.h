// Room for the reader and the writer that a pass over the files works
// through, made by the caller and handed to each step.
#ifndef RABATY_COMMON_TEXT_STORAGE_H_
#define RABATY_COMMON_TEXT_STORAGE_H_

#include <optional>

#include "common/text_reader.h"
#include "common/text_writer.h"

namespace rabaty {

// A step emplaces the reader or writer it needs here, replacing the one of
// the step before, so that one storage serves every step of a run in turn
// (one step at a time). The buffers take about 280 KiB: too much for a small
// stack, so the program's run keeps this in static storage, reserved when
// the program is loaded, which is also what lets nothing fail for want of
// memory once the work file exists.
struct TextStorage {
  std::optional<TextReader> reader;
  std::optional<TextWriter> writer;
};

}  // namespace rabaty

#endif  // RABATY_COMMON_TEXT_STORAGE_H_
