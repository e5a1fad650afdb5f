// hide and retrieve: choose the TGA or BMP function by the host's suffix.
//
// The options are parsed once here and the record is handed to the host
// function. Suffixes, compared exactly: "tga" and "TGA" go to the TGA
// functions, "bmp" and "BMP" to the BMP functions; anything else is reported
// and nothing is opened.
#ifndef VESK_HOSTS_HOST_SELECTION_H_
#define VESK_HOSTS_HOST_SELECTION_H_

#include <string>

namespace vesk {

// Everything after the last "." of `name` (which may include directory
// separators); empty when there is no ".".
std::string fileSuffix(const std::string& name);

int hide(int argc, const char* const* argv);
int retrieve(int argc, const char* const* argv);

}  // namespace vesk

#endif  // VESK_HOSTS_HOST_SELECTION_H_
