// The parts of a checker report that the definitions report and the order
// report share: whole output lines, the place of a line in its file, and the
// count of warnings that decides the exit status.
#ifndef RABATY_CHECK_REPORT_H_
#define RABATY_CHECK_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/byte_stream.h"

namespace rabaty {

// The one integer text of the report: plain decimal, a count beyond the
// 32-bit range shown as 2147483647 (an order that long takes 20 GB).
//   0 -> "0";  -5 -> "-5";  5000000000 -> "2147483647"
std::string IntegerText(int64_t value);
std::string RateText(double rate);
// "grupa 5" / "grupy 1-20", and for "daje ... rabat": "grupie 5" / "grupom 1-20".
std::string GroupsText(int first, int last);
std::string GroupsDativeText(int first, int last);

// A line of a file as the report quotes it: in „” quotes, without its line
// end, as UTF-8. Text that is valid UTF-8 stays as it is (Notepad saves so by
// default); any other is read as Windows-1250, so the result is always valid
// UTF-8. A character that would not be seen shows by its name: the tab as
// "[tabulator]", a no-break space as "[twarda spacja]", a control character
// as "[znak sterujący]"; a text longer than kQuotedChars ends in "…".
inline constexpr size_t kQuotedChars = 80;
// File names are shown whole, up to the longest path the systems know.
inline constexpr size_t kNameChars = 32767;
std::string QuotedText(std::string_view bytes, size_t max_chars = kQuotedChars);
// The same text without the quotes.
std::string DisplayText(std::string_view bytes, size_t max_chars = kQuotedChars);
// A file's name without its folders, as a line of a report of two files
// names it:
//   "C:\Kasa\rabaty.txt" -> "rabaty.txt"    "rabaty.txt" -> "rabaty.txt"
std::string FileLabel(std::string_view path);
// A file name as a command line takes it: in double quotes when it holds a
// blank.
std::string CommandLineName(std::string_view name);

// "1 linia" / "2 linie" / "5 linii": `count` and the Polish noun form that
// goes with it (`one`, `few` for 2-4, 22-24, ..., `many` otherwise).
std::string CountText(int64_t count, std::string_view one, std::string_view few,
                      std::string_view many);

// The report, collected in whole lines: a line is never cut between two
// writes, which the Windows console output needs to convert it as a whole.
class ReportOutput {
 public:
  explicit ReportOutput(ByteSink& sink) : sink_(sink) {}
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;
  ~ReportOutput() { Flush(); }

  // Adds `text` and a LF.
  void Line(std::string_view text);
  void Flush();

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  ByteSink& sink_;
  char buffer_[kBufferSize];
  size_t used_ = 0;
};

// Where a line or piece stands in the file as an editor shows it: the line
// number, and which piece of that line it is when a long line is read in
// pieces (1 for the first).
struct LinePlace {
  int32_t line = 0;
  int32_t piece = 1;
};

// "linia 3", "linia 3: część 2".
std::string PlaceText(const LinePlace& place);

// Counts the lines of a file from the pieces the reader delivers: a piece
// without a line end is continued by the next one: the pieces "a\n", then
// 254 characters without a line end, then "c\n" are line 1, line 2 and
// line 2's piece 2.
class LineCounter {
 public:
  LinePlace Next(std::string_view piece);
  // The line where reading would go on after the last piece.
  int32_t NextLine() const { return continued_ ? place_.line : place_.line + 1; }

 private:
  LinePlace place_;
  bool continued_ = false;
};

// The output of the report and the count of its warnings. Each warning is
// one line "WHERE: UWAGA: TEXT"; the word UWAGA in capitals stands on no
// other line.
class Report {
 public:
  explicit Report(ByteSink& out, bool printing = true) : output_(out), printing_(printing) {}

  // False in a reading that only counts: the parts may then skip the lines
  // that hold no warning.
  bool printing() const { return printing_; }

  void Line(std::string_view text) { output_.Line(text); }
  void Warning(std::string_view where, std::string_view text);

  // In a report of two files, the file whose lines come now ("rabaty.txt");
  // every warning's place, and each line the parts print about a line of
  // the file, begins with it and ": ". Empty for a report of one file.
  void SetFileLabel(std::string label) { file_label_ = std::move(label); }
  // "" or "rabaty.txt: ", to put before a place.
  std::string PlacePrefix() const { return file_label_.empty() ? "" : file_label_ + ": "; }
  int32_t warnings() const { return warnings_; }
  void Flush() { output_.Flush(); }

 private:
  ReportOutput output_;
  bool printing_;
  int32_t warnings_ = 0;
  std::string file_label_;
};

// A byte source passed through unchanged, watching for the one byte the
// reader hides everything behind: a 0x1A ends the input there, and the
// reader never reads past it.
class EndOfFileByteWatch : public ByteSource {
 public:
  explicit EndOfFileByteWatch(ByteSource& source) : source_(source) {}

  ReadOutcome Read(char* buffer, size_t capacity, size_t* count) override;

  // After the reader has stopped: whether a 0x1A came before the file's
  // last byte. Reads at most one more piece of the file to tell.
  bool EndedEarly();

 private:
  ByteSource& source_;
  bool seen_ = false;
  bool bytes_after_ = false;
};

class DiscardSink : public ByteSink {
 public:
  bool Write(const char*, size_t) override { return true; }
};

}  // namespace rabaty

#endif  // RABATY_CHECK_REPORT_H_
