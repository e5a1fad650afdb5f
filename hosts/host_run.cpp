#include "hosts/host_run.h"

#include <cstdint>

#include "common/console.h"
#include "stego/hidden_data.h"

namespace vesk {
namespace {

constexpr std::int64_t kMaxPixelBytes = INT32_MAX;

void printTitle(std::string_view title) { console().line(std::string(title) + "\n"); }

// The pixel area must be one the program can address and one the file holds.
bool checkPixelArea(const HostHeader& header, const std::string& hostName, std::int64_t hostSize) {
  if (header.pixelByteCount > kMaxPixelBytes || header.pixelByteCount < -kMaxPixelBytes) {
    console().line("The file " + hostName +
                   " can not be used,\nits header announces a pixel area beyond the 2147483647 bytes that can be "
                   "handled.");
    return false;
  }
  const std::int64_t held = hostSize - static_cast<std::int64_t>(header.bytes.size());
  if (header.pixelByteCount > held) {
    console().line("The file " + hostName + " can not be used,\nit holds " + std::to_string(held) + " of the " +
                   std::to_string(header.pixelByteCount) + " pixel bytes that its header announces.");
    return false;
  }
  return true;
}

void reportTruncation() {
  console().line("Color depth 16 bit is incompatible with 4 bits per byte.\nTruncating bits per byte to 2.");
}

}  // namespace

bool matchesTemplate(const HostHeader& header, std::size_t got, const std::uint8_t* expected, int count,
                     const std::string& hostName) {
  for (int i = 0; i < count; ++i) {
    const int found = static_cast<std::size_t>(i) < got ? static_cast<std::int8_t>(header.bytes[i]) : -1;
    const int wanted = static_cast<std::int8_t>(expected[i]);
    if (found != wanted) {
      console().line("The file " + hostName + " can not be used,\nthe header (" + std::to_string(found) +
                     ") differs from " + std::to_string(wanted) + " at offset " + std::to_string(i) + ".");
      return false;
    }
  }
  return true;
}

void reportEndsInsideHeader(const std::string& hostName) {
  console().line("The file " + hostName + " can not be used,\nit ends inside its header.");
}

int runHide(const HostFormat& format, int argc, const char* const* argv, const HideOptions* options) {
  printTitle(format.hideTitle);
  if (argc < 3) {
    printHideUsage();
    return 0;
  }
  HideOptions opt = options != nullptr ? *options : parseHideOptions(argc, argv);
  if (opt.failed) return 0;
  if (opt.hostFile.empty()) {
    console().line("Missing the non-optional option -h!");
    return 0;
  }
  if (opt.guestFile.empty()) {
    console().line("Missing the non-optional option -g!");
    return 0;
  }
  if (opt.outputFile.empty()) opt.outputFile = format.defaultOutput;
  const std::int64_t hostSize = getFileSize(opt.hostFile);
  const std::int64_t guestSize = getFileSize(opt.guestFile);

  InputFile host;
  if (!host.open(opt.hostFile)) {
    console().line("Failed to open " + opt.hostFile);
    return 0;
  }
  InputFile guest;
  if (!guest.open(opt.guestFile)) {
    console().line("Failed to open " + opt.guestFile);
    return 0;
  }
  // Writing over an input would destroy it while it is being read.
  for (const std::string* input : {&opt.hostFile, &opt.guestFile}) {
    if (sameFile(opt.outputFile, *input)) {
      console().line("The output file " + opt.outputFile + " is the " + (input == &opt.hostFile ? "host" : "guest") +
                     " file " + *input + ";\nplease choose another output file with -o!");
      return 0;
    }
  }

  HostHeader header;
  if (!format.checkHeader(host, opt.hostFile, hostSize, HostSide::kHide, &header)) return 0;
  if (!checkPixelArea(header, opt.hostFile, hostSize)) return 0;
  EmbedRoutine embed = opt.embed;
  if (header.sixteenBit) {
    if (opt.bitsPerByte == 4) reportTruncation();
    embed = embedFor16BitPixels(opt.bitsPerByte);
  }
  const int perByte = hostBytesPerByte(embed);
  const std::int64_t required = requiredHostBytes(static_cast<std::int64_t>(opt.guestFile.size()), guestSize, perByte);
  if (required > header.pixelByteCount) {
    console().line("Hostfile is too small by " + std::to_string(required - header.pixelByteCount) +
                   std::string(format.tooSmallEnding));
    return 0;
  }
  console().line("Hostfile was checked and approved.\nBeginning to hide " + opt.guestFile + " with " +
                 std::to_string(guestSize) + " bytes.");

  OutputFile output;
  if (!output.open(opt.outputFile)) {
    console().line("Failed to open " + opt.outputFile);
    return 0;
  }
  format.makeOutputHeader(&header);
  WriteResult result = WriteResult::kOutputWriteFailed;
  if (output.write(header.bytes.data(), header.bytes.size())) {
    result = writeHiddenData(host, output, guest, opt.guestFile, opt.scramble, opt.key.get(), perByte, guestSize, embed,
                             header.pixelByteCount);
  }
  if (result == WriteResult::kDone && !output.commit()) result = WriteResult::kOutputWriteFailed;
  switch (result) {
    case WriteResult::kDone:
      console().line("File was successfully hidden.");
      break;
    case WriteResult::kHostReadFailed:
      console().line("Failed to read " + opt.hostFile);
      break;
    case WriteResult::kGuestReadFailed:
      console().line("Failed to read " + opt.guestFile);
      break;
    case WriteResult::kOutputWriteFailed:
      console().line("Failed to write " + opt.outputFile);
      break;
  }
  return 0;
}

int runRetrieve(const HostFormat& format, int argc, const char* const* argv, const RetrieveOptions* options) {
  printTitle(format.retrieveTitle);
  if (argc < 3) {
    printRetrieveUsage();
    return 0;
  }
  const RetrieveOptions opt = options != nullptr ? *options : parseRetrieveOptions(argc, argv);
  if (opt.failed) return 0;
  if (opt.hostFile.empty()) {
    console().line("Missing the non-optional option -h!");
    return 0;
  }
  const std::int64_t hostSize = getFileSize(opt.hostFile);
  InputFile host;
  if (!host.open(opt.hostFile)) {
    console().line("Failed to open " + opt.hostFile);
    return 0;
  }
  HostHeader header;
  if (!format.checkHeader(host, opt.hostFile, hostSize, HostSide::kRetrieve, &header)) return 0;
  if (!checkPixelArea(header, opt.hostFile, hostSize)) return 0;
  ExtractRoutine extract = opt.extract;
  if (header.sixteenBit) {
    if (opt.bitsPerByte == 4) reportTruncation();
    extract = extractFor16BitPixels(opt.bitsPerByte);
  }
  console().line(std::string(format.retrieveApproval));
  if (readHiddenData(host, opt.key.get(), extract, header.pixelByteCount, opt.hostFile)) {
    console().line("File was successfully retrieved.");
  }
  return 0;
}

}  // namespace vesk
