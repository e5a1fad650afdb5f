/*
 * Keeps the whole input and the whole result of one coding in growable byte buffers and runs the
 * codec of text_codec.h over the input through a memory source. The in-memory operations append
 * the result to the output buffer and roll its length back on failure; the sink variants pass the
 * pieces straight on. DisplayPrinter turns the codec's progress reports into PercentageDisplay
 * text on the console.
 */
#include "textcodec/compression_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "common/console.h"

namespace vesk {
namespace {

constexpr std::size_t kInitialCapacity = 8;

// std::max gives a zero-byte request a one-byte array, so that success always means a non-null
// pointer; nothrow turns a failed allocation into null instead of an exception.
std::unique_ptr<std::uint8_t[]> allocateBytes(std::size_t n) {
  // Uninitialised on purpose: every byte is written before it is read.
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[std::max<std::size_t>(n, 1)]);
}

// Grows `buffer` to hold at least `needed` bytes, doubling its capacity, or to
// exactly `needed` when `exact` is set; keeps the first `length` bytes.
bool growBuffer(std::unique_ptr<std::uint8_t[]>& buffer, std::size_t& capacity, std::size_t length, std::size_t needed,
                bool exact) {
  if (needed <= capacity) return true;
  // The doubling needs a non-zero capacity, which is why feed, feedSpace and growOutput refuse
  // capacity 0 first. For example, capacity 8 and needed 20 give 16, then 32.
  std::size_t newCapacity = capacity;
  if (exact) {
    newCapacity = needed;
  } else {
    while (newCapacity < needed) newCapacity *= 2;
  }
  std::unique_ptr<std::uint8_t[]> grown = allocateBytes(newCapacity);
  // On failure the buffer and capacity are left as they were, so the bytes already held stay
  // valid.
  if (!grown) return false;
  if (length != 0) std::memcpy(grown.get(), buffer.get(), length);
  buffer = std::move(grown);
  capacity = newCapacity;
  return true;
}

// Prints the percentage display of a coding as it advances.
class DisplayPrinter {
 public:
  explicit DisplayPrinter(bool show) : show_(show) {}
  void operator()(CodecPhase phase, std::int64_t done, std::int64_t total) {
    // Only the coding phase is drawn. The display starts at the first coding report and takes its
    // total from that report.
    if (!show_ || phase != CodecPhase::kCoding) return;
    if (!display_) {
      display_.emplace(total);
      console().text(display_->start());
    }
    const std::string updates = display_->advanceTo(done);
    if (!updates.empty()) console().text(updates);
  }
  // Closing backspaces, if the display began.
  void finish() {
    // Without a coding report there is no "00%" to erase.
    if (display_) console().text(display_->finish());
  }

 private:
  bool show_;
  std::optional<PercentageDisplay> display_;
};

}  // namespace

PercentageDisplay::PercentageDisplay(std::int64_t n) {
  // The step is ceil(n / 100): n = 250 gives 2, then 3, since 200 < 250. With n = 0 the step stays
  // 0, and advanceTo shows nothing.
  step_ = n / 100;
  while (step_ * 100 < n) ++step_;
}

std::string PercentageDisplay::advanceTo(std::int64_t done) {
  // An update after every step-th byte: the percentage shown is the number
  // of bytes done divided by step, which never exceeds 100.
  std::string updates;
  // With n = 250 and step 3, done = 250 reaches 83, so the display stops at 83%.
  const std::int64_t reached = step_ > 0 ? done / step_ : 0;
  for (; shown_ < reached; ++shown_) {
    const std::int64_t percent = shown_ + 1;
    // The three backspaces erase the "NN%" shown before. 100% is three digits, which is why finish
    // adds a fourth backspace.
    updates += "\b\b\b";
    if (percent < 10) updates += '0';
    updates += std::to_string(percent);
    updates += '%';
  }
  return updates;
}

std::string percentageDisplay(std::int64_t n) {
  PercentageDisplay display(n);
  std::string text = display.start();
  text += display.advanceTo(n);
  return text + display.finish();
}

CompressionStream::CompressionStream()
    : inputCapacity_(kInitialCapacity),
      outputCapacity_(kInitialCapacity),
      input_(allocateBytes(kInitialCapacity)),
      output_(allocateBytes(kInitialCapacity)) {
  // A failed allocation leaves capacity 0, which feed, feedSpace and growOutput then refuse on
  // every call.
  if (!input_) inputCapacity_ = 0;
  if (!output_) outputCapacity_ = 0;
}

bool CompressionStream::reserveInput(std::size_t n) {
  return growBuffer(input_, inputCapacity_, inputLength_, n, /*exact=*/true);
}

std::size_t CompressionStream::feed(const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return 0;
  if (inputCapacity_ == 0 || !growBuffer(input_, inputCapacity_, inputLength_, inputLength_ + n, false)) {
    return 0;
  }
  std::memcpy(input_.get() + inputLength_, bytes, n);
  inputLength_ += n;
  return n;
}

std::uint8_t* CompressionStream::feedSpace(std::size_t n) {
  if (inputCapacity_ == 0 || !growBuffer(input_, inputCapacity_, inputLength_, inputLength_ + n, false)) {
    return nullptr;
  }
  std::uint8_t* space = input_.get() + inputLength_;
  // The length counts the new bytes before the caller writes them, so they are undefined until the
  // caller fills them.
  inputLength_ += n;
  return space;
}

bool CompressionStream::growOutput(std::size_t needed) {
  if (outputCapacity_ == 0) return false;
  return growBuffer(output_, outputCapacity_, outputLength_, needed, false);
}

std::size_t CompressionStream::appendOutput(const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return 0;
  if (!growOutput(outputLength_ + n)) return 0;
  std::memcpy(output_.get() + outputLength_, bytes, n);
  outputLength_ += n;
  return n;
}

bool CompressionStream::compress(bool showProgress) {
  const std::size_t before = outputLength_;
  // A short append means the output could not grow; it is reported as false so that the whole
  // write counts as failed.
  const bool ok = compressTo([this](const std::uint8_t* bytes, std::size_t n) { return appendOutput(bytes, n) == n; },
                             showProgress);
  // Dropping the partial result keeps the output as it was before the call.
  if (!ok) outputLength_ = before;
  return ok;
}

bool CompressionStream::compress(bool showProgress, const OutputSink& sink) {
  return compressTo(
      [&sink](const std::uint8_t* bytes, std::size_t n) {
        // The caller's sink cannot refuse a piece, so every write counts as done.
        sink(bytes, n);
        return true;
      },
      showProgress);
}

DecompressStatus CompressionStream::decompress(bool showProgress) {
  const std::size_t before = outputLength_;
  const DecompressStatus status = decompressTo(
      [this](const std::uint8_t* bytes, std::size_t n) { return appendOutput(bytes, n) == n; }, showProgress);
  if (status != DecompressStatus::kOk) outputLength_ = before;
  // The in-memory sink fails only when the output buffer cannot grow, so a write failure is
  // reported as a lack of memory.
  return status == DecompressStatus::kWriteFailed ? DecompressStatus::kNoMemory : status;
}

DecompressStatus CompressionStream::decompress(bool showProgress, const OutputSink& sink) {
  return decompressTo(
      [&sink](const std::uint8_t* bytes, std::size_t n) {
        sink(bytes, n);
        return true;
      },
      showProgress);
}

bool CompressionStream::compressTo(const ByteSink& sink, bool showProgress) {
  DisplayPrinter printer(showProgress);
  const CompressResult result = compressText(
      memorySource(input_.get(), inputLength_), sink,
      [&printer](CodecPhase phase, std::int64_t done, std::int64_t total) { printer(phase, done, total); });
  // A failed compression returns before finish, so only a successful one closes the display and
  // records the average bits per byte.
  if (result.status != CodecStatus::kOk) return false;
  printer.finish();
  averageBitsPerByte_ = result.averageBitsPerByte;
  return true;
}

DecompressStatus CompressionStream::decompressTo(const ByteSink& sink, bool showProgress) {
  DisplayPrinter printer(showProgress);
  const DecompressStatus status = decompressText(
      memorySource(input_.get(), inputLength_), sink,
      [&printer](CodecPhase phase, std::int64_t done, std::int64_t total) { printer(phase, done, total); });
  // The display is closed whatever the status, so a failed decompression also ends with the
  // closing backspaces.
  printer.finish();
  return status;
}

}  // namespace vesk
