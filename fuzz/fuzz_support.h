// Shared pieces of the fuzz targets: a private working directory, small file
// helpers, a silenced console, and a check that stops the process loudly.
//
// Every target runs in its own temporary directory (entered once, removed at
// exit), so that whatever a fuzzed command writes stays there.
#ifndef VESK_FUZZ_FUZZ_SUPPORT_H_
#define VESK_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace vesk::fuzz {

void enterPrivateDirectory();
// Removes every entry of the current directory whose name is not in `keep`.
void clearDirectory(const std::vector<std::string>& keep = {});
void writeFile(const std::string& name, std::string_view bytes);
std::string readFile(const std::string& name);
bool fileExists(const std::string& name);

// Runs `argv` through a function with the console captured; returns what it printed.
template <typename Function>
std::string runCaptured(Function function, const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  std::ostringstream out;
  ConsoleRedirect redirect(&out);
  function(static_cast<int>(words.size()), argv.data());
  return out.str();
}

// Aborts with a message when a property of the program does not hold.
void require(bool condition, const char* what);

}  // namespace vesk::fuzz

#endif  // VESK_FUZZ_FUZZ_SUPPORT_H_
