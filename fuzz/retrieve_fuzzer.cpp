// Retrieving from arbitrary bytes taken as a TGA or BMP host.
//
// The first byte chooses the host type, -b, whether a password is given and
// whether the BMP size field is made to match (so that inputs get past the
// header template); the rest is the host file. Properties: no crash, the host
// is never modified, and exactly one file is created when retrieval reports
// success, none otherwise.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/little_endian.h"
#include "fuzz/fuzz_support.h"
#include "hosts/bmp_host.h"
#include "hosts/image_headers.h"
#include "hosts/tga_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk::fuzz;
  if (size < 1) return 0;
  enterPrivateDirectory();
  const std::uint8_t control = data[0];
  const int bits[] = {1, 2, 4};
  const bool bmp = (control & 0x04) != 0;
  const bool password = (control & 0x08) != 0;
  std::string host(reinterpret_cast<const char*>(data + 1), size - 1);
  if (bmp && (control & 0x10) != 0 && host.size() >= static_cast<std::size_t>(vesk::kBmpFileSize.end())) {
    vesk::encodeFixed32(reinterpret_cast<std::uint8_t*>(host.data()) + vesk::kBmpFileSize.offset,
                        static_cast<std::uint32_t>(host.size()));
  }
  const std::string hostName = bmp ? "host.bmp" : "host.tga";
  clearDirectory();
  writeFile(hostName, host);

  std::vector<std::string> words = {"vesk", bmp ? "bmpretrieve" : "tgaretrieve", "-h", hostName,
                                    "-b",   std::to_string(bits[control % 3])};
  if (password) words.insert(words.end(), {"-p", "key"});
  const std::string out = bmp ? runCaptured([](int c, const char* const* v) { return vesk::bmpretrieve(c, v); }, words)
                              : runCaptured([](int c, const char* const* v) { return vesk::tgaretrieve(c, v); }, words);

  require(readFile(hostName) == host, "the host is never modified");
  std::size_t created = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    if (entry.path().filename() != hostName) ++created;
  }
  const bool success = out.find("File was successfully retrieved.") != std::string::npos;
  require(created == (success ? 1u : 0u), "a file is created exactly when retrieval succeeds");
  return 0;
}
