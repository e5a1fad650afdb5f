// The console through which every message of the program goes.
//
// All output goes to one stream (standard output unless a test redirects it).
// `line` ends its text with a newline and flushes: that is what a message
// line is. `text` flushes without a line end, for progress displays that
// stay on one line. No message is ever written to standard error.
#ifndef VESK_COMMON_CONSOLE_H_
#define VESK_COMMON_CONSOLE_H_

#include <ostream>
#include <string_view>

namespace vesk {

class Console {
 public:
  explicit Console(std::ostream* out) : out_(out) {}

  // Writes `text`, then a newline, and flushes.
  void line(std::string_view text = {});
  // Writes `text` and flushes, leaving the cursor on the same line.
  void text(std::string_view text);

  std::ostream* stream() const { return out_; }
  void setStream(std::ostream* out) { out_ = out; }

 private:
  std::ostream* out_;
};

// The process-wide console; writes to standard output by default.
Console& console();

// Sends the console's output to `out` for the lifetime of this object
// (used by in-process tests and fuzz targets).
class ConsoleRedirect {
 public:
  explicit ConsoleRedirect(std::ostream* out);
  ~ConsoleRedirect();
  ConsoleRedirect(const ConsoleRedirect&) = delete;
  ConsoleRedirect& operator=(const ConsoleRedirect&) = delete;

 private:
  std::ostream* previous_;
};

}  // namespace vesk

#endif  // VESK_COMMON_CONSOLE_H_
