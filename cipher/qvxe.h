// qvxe: encrypts or decrypts a whole file with a password.
//
// Output byte k is input byte k XORed with password byte (k mod L); running
// the same command on the output restores the input. The file is streamed
// through the library's qvxe (include/vesk/vesk.h) in fixed blocks, so memory
// never grows with it; -m, the low-memory mode, only prints its notice.
// Returns 0 on every path; messages tell success from failure.
#ifndef VESK_CIPHER_QVXE_H_
#define VESK_CIPHER_QVXE_H_

namespace vesk {

int qvxe(int argc, const char* const* argv);

}  // namespace vesk

#endif  // VESK_CIPHER_QVXE_H_
