// rabaty-sprawdz on POSIX systems: the report goes to standard output as
// UTF-8, as a terminal here expects it.
#include <cstdio>

#include "check/checker.h"
#include "common/byte_stream.h"
#include "platform/platform.h"

namespace {

class StandardStreamSink : public rabaty::ByteSink {
 public:
  explicit StandardStreamSink(std::FILE* stream) : stream_(stream) {}
  bool Write(const char* data, size_t size) override {
    return std::fwrite(data, 1, size, stream_) == size;
  }

 private:
  std::FILE* stream_;
};

}  // namespace

int main(int argc, char** argv) {
  StandardStreamSink out(stdout);
  StandardStreamSink err(stderr);
  const int status =
      rabaty::RunChecker(rabaty::SystemPlatform(), argc, argv, /*slash_help=*/false, out, err);
  std::fflush(stdout);
  return status;
}
