#include "hosts/host_run.h"

#include <cstdint>
#include <new>
#include <string>

#include "common/console.h"
#include "common/file_io.h"
#include "common/file_streams.h"
#include "stego/hidden_name.h"

namespace vesk {
namespace {

constexpr char kWrongDataHint[] =
    "Maybe no data is actually hidden in the image, or you supplied a wrong value for -b or a wrong password!";

enum class HostSide { kHide, kRetrieve };

// What the library tells about the host and the hidden file, kept for the
// messages. On hide it also watches the guest: once its bytes are in, a
// guest that holds more than its size when opened has changed, and hiding
// stops; otherwise the lines about the unused bytes come here, in their
// place between the hidden data and the copy.
class RunObserver : public Observer {
 public:
  explicit RunObserver(InputFile* guest = nullptr, bool scramble = false) : guest_(guest), scramble_(scramble) {}

  void hostChecked(const HostCheck& check) override { host = check; }

  bool guestHidden(std::int64_t unusedHostBytes) override {
    if (guest_->moreBytesFollow()) return false;
    guest_->close();
    if (unusedHostBytes > 0) {
      console().line("Beginning to copy " + std::to_string(unusedHostBytes) + " unused bytes.");
      if (scramble_) console().line("Scrambling up the unused bytes due to -s,\nthis might be very slow.");
    }
    return true;
  }

  void hiddenFileChecked(const std::string& /*name*/, std::int64_t /*size*/, HiddenProblem problem,
                         std::int64_t room) override {
    hidden = problem;
    hiddenRoom = room;
  }

  HostCheck host;
  HiddenProblem hidden = HiddenProblem::kNone;
  std::int64_t hiddenRoom = 0;

 private:
  InputFile* guest_;
  bool scramble_;
};

void printTitle(std::string_view title) { console().line(std::string(title) + "\n"); }

// 16-bit pixels carry at most 2 bits of each colour; -b 4 is lowered.
int usableBitsPerByte(const HostInfo& info, int bitsPerByte) {
  if (info.bitsPerPixel != 16 || bitsPerByte != 4) return bitsPerByte;
  console().line("Color depth 16 bit is incompatible with 4 bits per byte.\nTruncating bits per byte to 2.");
  return 2;
}

// Words why the host was refused.
void reportHostRefusal(const HostCheck& check, const std::string& hostName, HostSide side) {
  const std::string cannot = "The file " + hostName + " can not be used,\n";
  switch (check.problem) {
    case HostProblem::kNone:
    case HostProblem::kReversedRows:
      break;
    case HostProblem::kHeaderMismatch:
      console().line(cannot + "the header (" + std::to_string(check.found) + ") differs from " +
                     std::to_string(check.expected) + " at offset " + std::to_string(check.offset) + ".");
      break;
    case HostProblem::kEndsInsideHeader:
      console().line(cannot + "it ends inside its header.");
      break;
    case HostProblem::kDepthTooLow:
      console().line("Color depth ought to be at least 16!");
      break;
    case HostProblem::kBadDescriptor:
      console().line("Error in image descriptor byte!\nHostfile is not suitable!");
      break;
    case HostProblem::kTooManyPlanes:
      console().line("Bitmaps with more than 1 plane are not supported.");
      if (side == HostSide::kRetrieve) console().line(std::to_string(check.planes));
      break;
    case HostProblem::kCompressed:
      console().line("Compressed bitmaps are not supported!");
      break;
    case HostProblem::kPixelAreaTooLarge:
      console().line(cannot +
                     "its header announces a pixel area beyond the 2147483647 bytes that can be "
                     "handled.");
      break;
    case HostProblem::kPixelAreaNotHeld:
      console().line(cannot + "it holds " + std::to_string(check.heldPixelBytes) + " of the " +
                     std::to_string(check.announcedPixelBytes) + " pixel bytes that its header announces.");
      break;
  }
}

// Checks the host's header and pixel area as `format`; prints the refusal
// and returns false when the host cannot be used. A BMP whose rows run
// top-down passes: its negative pixel area holds nothing, which the run
// reports in its own terms.
bool checkHost(const HostFormat& format, std::istream& host, const std::string& hostName, HostSide side, HostInfo* info,
               RunObserver& observer) {
  const Status status = inspectHost(host, info, &observer, format.image);
  if (status == Status::kOk || observer.host.problem == HostProblem::kReversedRows) return true;
  if (status == Status::kOutOfMemory) throw std::bad_alloc();
  if (status == Status::kReadFailed) {
    console().line("Failed to read " + hostName);
    return false;
  }
  reportHostRefusal(observer.host, hostName, side);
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

// Words the outcome of hiding; a successful one is committed first.
void reportHideOutcome(Status status, const HideOptions& opt, const InputFile& host, const InputFile& guest,
                       OutputFile& output) {
  if (status == Status::kOk && !output.commit()) status = Status::kWriteFailed;
  // The guest held more bytes than it had when opened (kCancelled), or fewer
  // without a read error.
  const bool guestChanged =
      status == Status::kCancelled || (status == Status::kReadFailed && !host.failed() && !guest.failed());
  if (status == Status::kOutOfMemory) throw std::bad_alloc();
  if (status == Status::kOk) {
    console().line("File was successfully hidden.");
  } else if (status == Status::kWriteFailed) {
    console().line("Failed to write " + opt.outputFile);
  } else if (guestChanged) {
    console().line("The file " + opt.guestFile + " changed its size while it was read;\nnothing was hidden.");
  } else if (status == Status::kReadFailed && !host.failed()) {
    console().line("Failed to read " + opt.guestFile);
  } else {  // the host ended early, failed, or changed since it was checked
    console().line("Failed to read " + opt.hostFile);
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
  const std::int64_t guestSize = guest.sizeWhenOpened();
  // Writing over an input would destroy it while it is being read.
  for (const std::string* input : {&opt.hostFile, &opt.guestFile}) {
    if (sameFile(opt.outputFile, *input)) {
      console().line("The output file " + opt.outputFile + " is the " + (input == &opt.hostFile ? "host" : "guest") +
                     " file " + *input + ";\nplease choose another output file with -o!");
      return 0;
    }
  }

  InputFileStream hostStream(host);
  RunObserver observer(&guest, opt.scramble);
  HostInfo info;
  if (!checkHost(format, hostStream, opt.hostFile, HostSide::kHide, &info, observer)) return 0;
  const Settings settings{usableBitsPerByte(info, opt.bitsPerByte), opt.password, opt.scramble};
  const std::int64_t required =
      hostBytesNeeded(info, settings.bitsPerByte, static_cast<std::int64_t>(opt.guestFile.size()), guestSize);
  const std::int64_t available = observer.host.announcedPixelBytes;
  if (required > available) {
    console().line("Hostfile is too small by " + std::to_string(required - available) +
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
  hostStream.seekg(0);
  InputFileStream guestStream(guest);
  OutputFileStream outputStream(&output);
  const Status status = hide(hostStream, guestStream, opt.guestFile, outputStream, settings, guestSize, &observer);
  reportHideOutcome(status, opt, host, guest, output);
  return 0;
}

namespace {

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

// Settles the name the hidden file is created under: within the current
// directory, not the image, nothing in the way. Prints the notice or the
// refusal; false when nothing is to be created.
bool settleName(std::string* name, const std::string& hostName) {
  bool reduced = false;
  const std::string local = localName(*name, &reduced);
  if (reduced) {
    if (local.empty()) {
      console().line("The hidden file name " + *name + " leaves no file name to create in the current directory!");
      return false;
    }
    console().line("The hidden file name " + *name + " points outside the current directory;\nit is created as " +
                   local + " in the current directory instead.");
    *name = local;
  }
  if (sameFile(*name, hostName)) {
    console().line("The hidden file name " + *name + " names the image that is being read;\nit is not overwritten!");
    return false;
  }
  return nothingInTheWay(*name);
}

// Creates the file the content goes to; prints the lines, and the failure.
bool createRetrievedFile(OutputFile& out, const std::string& name, std::int64_t size) {
  console().line("Creating the file " + name + " with " + std::to_string(size) + " bytes.");
  console().line();
  if (out.openNewBeneath(name)) return true;
  console().line("Failed to open " + name +
                 ", maybe no data is actually hidden in the image,\nor you supplied a wrong value for -b!");
  return false;
}

// Words why the decoded name and size were not taken. Nothing from the image
// reaches the console raw before its name has passed the character checks.
void reportHiddenProblem(const RunObserver& observer, const HiddenFile& found) {
  switch (observer.hidden) {
    case HiddenProblem::kNone:
      break;
    case HiddenProblem::kNoName:
      console().line(std::string("No hidden file name was found in the image.\n") + kWrongDataHint);
      break;
    case HiddenProblem::kEndsInsideSize:
      console().line(std::string("The image ends inside the hidden data.\n") + kWrongDataHint);
      break;
    case HiddenProblem::kControlCharacters:
      console().line(std::string("The hidden file name contains control characters.\n") + kWrongDataHint);
      break;
    case HiddenProblem::kBidiControls:
      console().line(std::string("The hidden file name contains bidirectional text controls.\n") + kWrongDataHint);
      break;
    case HiddenProblem::kNameTooLong:
      console().line(
          std::string("The hidden file name is too long to be created\n(at most 255 bytes per part and 4096 bytes "
                      "in all).\n") +
          kWrongDataHint);
      break;
    case HiddenProblem::kSizeOutOfRange:
      console().line("The hidden file claims " + std::to_string(found.size) + " bytes, but the image holds at most " +
                     std::to_string(observer.hiddenRoom) + " more.\n" + kWrongDataHint);
      break;
    case HiddenProblem::kEmptyName: {
      OutputFile none;
      createRetrievedFile(none, found.name, found.size);  // fails as any name that cannot be created
      break;
    }
  }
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
  InputFile host;
  if (!host.open(opt.hostFile)) {
    console().line("Failed to open " + opt.hostFile);
    return 0;
  }
  InputFileStream hostStream(host);
  RunObserver observer;
  HostInfo info;
  if (!checkHost(format, hostStream, opt.hostFile, HostSide::kRetrieve, &info, observer)) return 0;
  const Settings settings{usableBitsPerByte(info, opt.bitsPerByte), opt.password, false};
  console().line(std::string(format.retrieveApproval));
  if (observer.host.problem == HostProblem::kReversedRows) {
    console().line(std::string("No hidden file name was found in the image.\n") + kWrongDataHint);
    return 0;
  }

  hostStream.seekg(0);
  OutputFile out;
  OutputFileStream outStream(&out);
  std::string name;
  bool created = false;
  const ContentTarget choose = [&](const HiddenFile& found) -> std::ostream* {
    name = found.name;
    if (!settleName(&name, opt.hostFile)) return nullptr;
    created = createRetrievedFile(out, name, found.size);
    return created ? &outStream : nullptr;
  };
  HiddenFile found;
  Status status = retrieve(hostStream, settings, choose, &found, &observer);
  if (status == Status::kOk && !out.commit()) status = Status::kWriteFailed;
  switch (status) {
    case Status::kOk:
      console().line("File was successfully retrieved.");
      return 0;
    case Status::kRefused:  // already worded
      return 0;
    case Status::kOutOfMemory:
      throw std::bad_alloc();
    case Status::kWriteFailed:
      console().line("Failed to write " + name);
      return 0;
    case Status::kNoHiddenData:
    case Status::kHostTruncated:
      if (!created) {
        reportHiddenProblem(observer, found);
        return 0;
      }
      break;
    default:
      break;
  }
  console().line("Failed to read " + opt.hostFile);
  return 0;
}

}  // namespace vesk
