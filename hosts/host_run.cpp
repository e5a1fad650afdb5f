#include "hosts/host_run.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/file_io.h"
#include "stego/hidden_data.h"
#include "stego/hidden_name.h"

namespace vesk {
namespace {

constexpr char kWrongDataHint[] =
    "Maybe no data is actually hidden in the image, or you supplied a wrong value for -b or a wrong password!";

enum class HostSide { kHide, kRetrieve };

void printTitle(std::string_view title) { console().line(std::string(title) + "\n"); }

void reportTruncation() {
  console().line("Color depth 16 bit is incompatible with 4 bits per byte.\nTruncating bits per byte to 2.");
}

void reportHeaderRefusal(const HeaderCheck& check, const std::string& hostName, HostSide side) {
  switch (check.verdict) {
    case HeaderVerdict::kAccepted:
      break;
    case HeaderVerdict::kTemplateMismatch:
      console().line("The file " + hostName + " can not be used,\nthe header (" + std::to_string(check.found) +
                     ") differs from " + std::to_string(check.expected) + " at offset " + std::to_string(check.offset) +
                     ".");
      break;
    case HeaderVerdict::kEndsInsideHeader:
      console().line("The file " + hostName + " can not be used,\nit ends inside its header.");
      break;
    case HeaderVerdict::kDepthTooLow:
      console().line("Color depth ought to be at least 16!");
      break;
    case HeaderVerdict::kBadDescriptor:
      console().line("Error in image descriptor byte!\nHostfile is not suitable!");
      break;
    case HeaderVerdict::kTooManyPlanes:
      console().line("Bitmaps with more than 1 plane are not supported.");
      if (side == HostSide::kRetrieve) console().line(std::to_string(check.planes));
      break;
    case HeaderVerdict::kCompressed:
      console().line("Compressed bitmaps are not supported!");
      break;
  }
}

// Reads and checks the header and the pixel area it announces, leaving the
// host at the first pixel byte; prints the refusal and returns false when
// the host cannot be used.
bool checkHost(const HostFormat& format, InputFile& host, const std::string& hostName, std::int64_t hostSize,
               HostSide side, std::vector<std::uint8_t>* header, HeaderCheck* check) {
  header->assign(static_cast<std::size_t>(format.headerSize), 0);
  const std::size_t got = host.read(header->data(), header->size());
  *check = format.checkHeader(header->data(), got, hostSize);
  if (check->verdict != HeaderVerdict::kAccepted) {
    reportHeaderRefusal(*check, hostName, side);
    return false;
  }
  const std::int64_t held = hostSize - format.headerSize;
  switch (checkPixelArea(check->pixelByteCount, held)) {
    case PixelAreaVerdict::kUsable:
      return true;
    case PixelAreaVerdict::kBeyondLimit:
      console().line("The file " + hostName +
                     " can not be used,\nits header announces a pixel area beyond the 2147483647 bytes that can be "
                     "handled.");
      return false;
    case PixelAreaVerdict::kNotHeld:
      console().line("The file " + hostName + " can not be used,\nit holds " + std::to_string(held) + " of the " +
                     std::to_string(check->pixelByteCount) + " pixel bytes that its header announces.");
      return false;
  }
  return false;
}

// Refuses, before anything is written, a guest name that retrieve would
// refuse, so that every file hidden can be retrieved again. The name is not
// printed when it holds characters that would steer the console.
bool guestNameAcceptable(const std::string& name) {
  switch (checkHiddenName(name)) {
    case NameVerdict::kAcceptable:
      return true;
    case NameVerdict::kControlCharacters:
      console().line(
          "The guest file name contains control characters;\nit could not be retrieved under that name. Please "
          "rename the file!");
      return false;
    case NameVerdict::kBidiControls:
      console().line(
          "The guest file name contains bidirectional text controls;\nit could not be retrieved under that name. "
          "Please rename the file!");
      return false;
    case NameVerdict::kTooLong:
      console().line("The guest file name " + name +
                     " is too long to be retrieved\n(at most 255 bytes per part and 4096 bytes in all). Please "
                     "rename the file!");
      return false;
  }
  return false;
}

// Writes header, hidden data and unused bytes; prints the progress lines and
// the outcome.
void writeOutput(const HideOptions& opt, HiddenDataWrite& write, std::vector<std::uint8_t>& header, InputFile& guest,
                 OutputFile& output) {
  WriteResult result = WriteResult::kOutputWriteFailed;
  if (write.output(header.data(), header.size())) result = writeHiddenData(write);
  if (result == WriteResult::kDone) guest.close();
  if (result == WriteResult::kDone) {
    const std::int64_t unused = unusedHostBytes(write);
    if (unused > 0) {
      console().line("Beginning to copy " + std::to_string(unused) + " unused bytes.");
      if (write.scramble) console().line("Scrambling up the unused bytes due to -s,\nthis might be very slow.");
    }
    result = writeUnusedBytes(write);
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
    case WriteResult::kGuestSizeChanged:
      console().line("The file " + opt.guestFile + " changed its size while it was read;\nnothing was hidden.");
      break;
    case WriteResult::kOutputWriteFailed:
      console().line("Failed to write " + opt.outputFile);
      break;
  }
}

}  // namespace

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
  if (!guestNameAcceptable(opt.guestFile)) return 0;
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

  std::vector<std::uint8_t> header;
  HeaderCheck check;
  if (!checkHost(format, host, opt.hostFile, hostSize, HostSide::kHide, &header, &check)) return 0;
  EmbedRoutine embed = opt.embed;
  if (check.sixteenBit) {
    if (opt.bitsPerByte == 4) reportTruncation();
    embed = embedFor16BitPixels(opt.bitsPerByte);
  }
  const std::int64_t required =
      requiredHostBytes(static_cast<std::int64_t>(opt.guestFile.size()), guestSize, hostBytesPerByte(embed));
  if (required > check.pixelByteCount) {
    console().line("Hostfile is too small by " + std::to_string(required - check.pixelByteCount) +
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
  format.makeOutputHeader(header.data(), check.pixelByteCount);
  HiddenDataWrite write{sourceOf(host), sinkOf(output), guestOf(guest),       opt.guestFile, guestSize,
                        opt.key.get(),  embed,          check.pixelByteCount, opt.scramble};
  writeOutput(opt, write, header, guest, output);
  return 0;
}

namespace {

// Words a failure to decode the start of the hidden data.
void reportShortHost(const InputFile& host, const std::string& hostName, const std::string& what) {
  if (host.failed())
    console().line("Failed to read " + hostName);
  else
    console().line(what + "\n" + kWrongDataHint);
}

// The name comes from whoever made the image, and the user learns it only
// now: nothing that exists under it is replaced, and no symbolic link on the
// way to it is followed. (An empty name cannot exist; creating it fails with
// the usual message.)
bool nothingInTheWay(const std::string& name) {
  if (name.empty()) return true;
  switch (checkNewFileBeneath(name)) {
    case NewFileStatus::kFree:
      return true;
    case NewFileStatus::kExists:
      console().line("A file named " + name +
                     " exists already and is not replaced;\nplease retrieve into another directory or move it away!");
      return false;
    case NewFileStatus::kThroughLink:
      console().line("The hidden file name " + name +
                     " leads through a symbolic link, which is not followed;\nplease retrieve into another directory "
                     "or move the link away!");
      return false;
  }
  return false;
}

// Decodes and checks the name and size of the hidden file and settles the
// name it is created under; prints the refusal and returns false when
// nothing is to be created. Nothing from the image reaches the console raw
// before its name has passed the character checks.
bool acceptHiddenFile(HiddenDataReader& reader, const InputFile& host, const std::string& hostName,
                      HiddenHeader* hidden) {
  *hidden = reader.readHeader();
  switch (hidden->status) {
    case HiddenStatus::kNoName:
      reportShortHost(host, hostName, "No hidden file name was found in the image.");
      return false;
    case HiddenStatus::kEndsInsideSize:
      reportShortHost(host, hostName, "The image ends inside the hidden data.");
      return false;
    case HiddenStatus::kOk:
    case HiddenStatus::kSizeOutOfRange:
      break;
  }
  switch (checkHiddenName(hidden->name)) {
    case NameVerdict::kAcceptable:
      break;
    case NameVerdict::kControlCharacters:
      console().line(std::string("The hidden file name contains control characters.\n") + kWrongDataHint);
      return false;
    case NameVerdict::kBidiControls:
      console().line(std::string("The hidden file name contains bidirectional text controls.\n") + kWrongDataHint);
      return false;
    case NameVerdict::kTooLong:
      console().line(
          std::string("The hidden file name is too long to be created\n(at most 255 bytes per part and 4096 bytes "
                      "in all).\n") +
          kWrongDataHint);
      return false;
  }
  if (hidden->status == HiddenStatus::kSizeOutOfRange) {
    console().line("The hidden file claims " + std::to_string(hidden->size) + " bytes, but the image holds at most " +
                   std::to_string(hidden->room) + " more.\n" + kWrongDataHint);
    return false;
  }
  bool reduced = false;
  const std::string local = localName(hidden->name, &reduced);
  if (reduced) {
    if (local.empty()) {
      console().line("The hidden file name " + hidden->name +
                     " leaves no file name to create in the current directory!");
      return false;
    }
    console().line("The hidden file name " + hidden->name +
                   " points outside the current directory;\nit is created as " + local +
                   " in the current directory instead.");
    hidden->name = local;
  }
  if (sameFile(hidden->name, hostName)) {
    console().line("The hidden file name " + hidden->name +
                   " names the image that is being read;\nit is not overwritten!");
    return false;
  }
  return nothingInTheWay(hidden->name);
}

// Creates the retrieved file and writes the content into it; true on success.
bool writeRetrievedFile(HiddenDataReader& reader, const HiddenHeader& hidden, const std::string& hostName) {
  const std::string& name = hidden.name;
  console().line("Creating the file " + name + " with " + std::to_string(hidden.size) + " bytes.");
  console().line();
  OutputFile out;
  if (!out.openNewBeneath(name)) {
    console().line("Failed to open " + name +
                   ", maybe no data is actually hidden in the image,\nor you supplied a wrong value for -b!");
    return false;
  }
  const ContentResult result =
      reader.readContent([&out](const std::uint8_t* data, std::size_t n) { return out.write(data, n); });
  if (result == ContentResult::kHostReadFailed) {
    console().line("Failed to read " + hostName);
    return false;
  }
  if (result == ContentResult::kOutputWriteFailed || !out.commit()) {
    console().line("Failed to write " + name);
    return false;
  }
  return true;
}

}  // namespace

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
  std::vector<std::uint8_t> header;
  HeaderCheck check;
  if (!checkHost(format, host, opt.hostFile, hostSize, HostSide::kRetrieve, &header, &check)) return 0;
  ExtractRoutine extract = opt.extract;
  if (check.sixteenBit) {
    if (opt.bitsPerByte == 4) reportTruncation();
    extract = extractFor16BitPixels(opt.bitsPerByte);
  }
  console().line(std::string(format.retrieveApproval));
  HiddenDataReader reader([&host](std::uint8_t* dst, std::size_t n) { return host.read(dst, n); }, opt.key.get(),
                          extract, check.pixelByteCount);
  HiddenHeader hidden;
  if (acceptHiddenFile(reader, host, opt.hostFile, &hidden) && writeRetrievedFile(reader, hidden, opt.hostFile)) {
    console().line("File was successfully retrieved.");
  }
  return 0;
}

}  // namespace vesk
