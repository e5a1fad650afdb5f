// qvxe: encrypts or decrypts a whole file with a password.
//
// Output byte k is input byte k XORed with password byte (k mod L); running
// the same command on the output restores the input. Both modes stream the
// file through a fixed buffer (-m a smaller one) and give the same bytes.
// Returns 0 on every path; messages tell success from failure.
#ifndef VESK_CIPHER_QVXE_H_
#define VESK_CIPHER_QVXE_H_

namespace vesk {

int qvxe(int argc, const char* const* argv);

}  // namespace vesk

#endif  // VESK_CIPHER_QVXE_H_
