/*
 * Writes messages to the one console's current stream and flushes after each. console() creates
 * that console on first use, and ConsoleRedirect swaps its stream and restores the old one when
 * destroyed.
 */
#include "common/console.h"

#include <iostream>

namespace vesk {

void Console::line(std::string_view text) {
  out_->write(text.data(), static_cast<std::streamsize>(text.size()));
  out_->put('\n');
  out_->flush();
}

void Console::text(std::string_view text) {
  out_->write(text.data(), static_cast<std::streamsize>(text.size()));
  out_->flush();
}

Console& console() {
  static Console instance(&std::cout);
  return instance;
}

ConsoleRedirect::ConsoleRedirect(std::ostream* out) : previous_(console().stream()) { console().setStream(out); }

ConsoleRedirect::~ConsoleRedirect() { console().setStream(previous_); }

}  // namespace vesk
