// Hiding a small guest in arbitrary bytes taken as a TGA or BMP host.
//
// The first byte chooses the host type, -b, password, -s and whether the BMP
// size field is made to match; the rest is the host file. Properties: no
// crash, inputs never modified, no output unless hiding reports success, and
// every successful hide retrieves the guest byte for byte.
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
  const int bitValues[] = {1, 2, 4};
  const std::string bits = std::to_string(bitValues[control % 3]);
  const bool bmp = (control & 0x04) != 0;
  const bool password = (control & 0x08) != 0;
  const bool scramble = (control & 0x20) != 0;
  std::string host(reinterpret_cast<const char*>(data + 1), size - 1);
  if (bmp && (control & 0x10) != 0 && host.size() >= static_cast<std::size_t>(vesk::kBmpFileSize.end())) {
    vesk::encodeFixed32(reinterpret_cast<std::uint8_t*>(host.data()) + vesk::kBmpFileSize.offset,
                        static_cast<std::uint32_t>(host.size()));
  }
  const std::string hostName = bmp ? "host.bmp" : "host.tga";
  const std::string outputName = bmp ? "out.bmp" : "out.tga";
  const std::string guest = "guest \x01\x02\xFF";
  clearDirectory();
  writeFile(hostName, host);
  writeFile("g", guest);

  std::vector<std::string> words = {"vesk", "hide", "-h", hostName, "-g", "g", "-o", outputName, "-b", bits};
  if (password) words.insert(words.end(), {"-p", "key"});
  if (scramble) words.push_back("-s");
  std::string out = bmp ? runCaptured([](int c, const char* const* v) { return vesk::bmphide(c, v); }, words)
                        : runCaptured([](int c, const char* const* v) { return vesk::tgahide(c, v); }, words);
  require(readFile(hostName) == host, "the host is never modified");
  require(readFile("g") == guest, "the guest is never modified");
  const bool success = out.find("File was successfully hidden.") != std::string::npos;
  require(success == fileExists(outputName), "an output exists exactly when hiding succeeds");
  if (!success) return 0;

  std::filesystem::remove("g");
  std::vector<std::string> back = {"vesk", "retrieve", "-h", outputName, "-b", bits};
  if (password) back.insert(back.end(), {"-p", "key"});
  out = bmp ? runCaptured([](int c, const char* const* v) { return vesk::bmpretrieve(c, v); }, back)
            : runCaptured([](int c, const char* const* v) { return vesk::tgaretrieve(c, v); }, back);
  require(out.find("File was successfully retrieved.") != std::string::npos, "what was hidden can be retrieved");
  require(readFile("g") == guest, "the retrieved guest equals the hidden one");
  return 0;
}
