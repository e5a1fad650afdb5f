// vesk-pipe: hide standard input in a picture, and take it out again.
//
//   vesk-pipe hide HOST [-n NAME] [-b BITS] [-p PASSWORD] [-s] < data > picture
//   vesk-pipe retrieve PICTURE|- [-b BITS] [-p PASSWORD] > data
//
// `hide` reads the guest from standard input (its size need not be known) and
// writes the new picture to standard output; NAME (default "stdin") is the
// name stored with it, which `vesk retrieve` creates. `retrieve` writes the
// hidden content to standard output and its stored name and size to standard
// error; "-" reads the picture from standard input. So
//   tar c dir | vesk-pipe hide host.bmp > card.bmp
//   vesk-pipe retrieve card.bmp | tar x
// Exit code 0 on success, 1 on failure (the output is then incomplete), 2 on a
// usage error.
#include <vesk/vesk.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

struct Arguments {
  std::string command;
  std::string picture;
  std::string name = "stdin";
  vesk::Settings settings;
};

bool parse(int argc, char** argv, Arguments* args) {
  if (argc < 3) return false;
  args->command = argv[1];
  args->picture = argv[2];
  if (args->command != "hide" && args->command != "retrieve") return false;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "-s" && args->command == "hide") {
      args->settings.scramble = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (option == "-b" && (value == "1" || value == "2" || value == "4")) {
      args->settings.bitsPerByte = value[0] - '0';
    } else if (option == "-p") {
      args->settings.password = value;
    } else if (option == "-n" && args->command == "hide") {
      args->name = value;
    } else {
      return false;
    }
  }
  return true;
}

int report(vesk::Status status, const std::string& what) {
  if (status == vesk::Status::kOk) return 0;
  std::cerr << "vesk-pipe: " << what << ": " << vesk::statusText(status) << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  Arguments args;
  if (!parse(argc, argv, &args)) {
    std::cerr << "usage: vesk-pipe hide HOST [-n NAME] [-b 1|2|4] [-p PASSWORD] [-s] < data > picture\n"
                 "       vesk-pipe retrieve PICTURE|- [-b 1|2|4] [-p PASSWORD] > data\n";
    return 2;
  }
  std::ifstream file;
  if (args.picture != "-" || args.command == "hide") {
    file.open(args.picture, std::ios::binary);
    if (!file) {
      std::cerr << "vesk-pipe: cannot open " << args.picture << "\n";
      return 1;
    }
  }
  std::istream& picture = file.is_open() ? file : std::cin;
  if (args.command == "hide") {
    return report(vesk::hide(picture, std::cin, args.name, std::cout, args.settings), args.picture);
  }
  const vesk::Status status = vesk::retrieve(picture, args.settings, [](const vesk::HiddenFile& found) {
    std::cerr << "vesk-pipe: stored as \"" << found.name << "\", " << found.size << " bytes\n";
    return &std::cout;
  });
  return report(status, args.picture);
}
