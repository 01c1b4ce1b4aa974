/*
 * Writes numbers in decimal, gathering digits last first, then copying them reversed.
 */
#include "terminal/sequence_buffer.h"

namespace terminal {

void SequenceBuffer::AppendNumber(int number) {
  char digits[12];
  int count = 0;
  // The body runs before the test, so 0 gives "0".
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (count > 0) bytes_[size_++] = digits[--count];
}

}  // namespace terminal
