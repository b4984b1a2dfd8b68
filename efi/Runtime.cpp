// The memory routines that compilers emit calls to on their own (structure copies, clearing
// arrays), even in freestanding code. Written with the string instructions so that the compiler
// cannot turn them back into calls of themselves.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* Destination, const void* Source, size_t Length) {
  void* To = Destination;
  __asm__ __volatile__("rep movsb" : "+D"(To), "+S"(Source), "+c"(Length) : : "memory");
  return Destination;
}

void* memset(void* Buffer, int Value, size_t Length) {
  void* To = Buffer;
  __asm__ __volatile__("rep stosb" : "+D"(To), "+c"(Length) : "a"(Value) : "memory");
  return Buffer;
}

// Copies from the last byte down when the destination overlaps the source from above.
void* memmove(void* Destination, const void* Source, size_t Length) {
  const uintptr_t To = reinterpret_cast<uintptr_t>(Destination);
  const uintptr_t From = reinterpret_cast<uintptr_t>(Source);
  if (To <= From || From + Length <= To) {
    return memcpy(Destination, Source, Length);
  }
  const char* Last = static_cast<const char*>(Source) + Length - 1;
  char* LastTo = static_cast<char*>(Destination) + Length - 1;
  __asm__ __volatile__("std\n\trep movsb\n\tcld"
                       : "+D"(LastTo), "+S"(Last), "+c"(Length)
                       :
                       : "memory");
  return Destination;
}

}  // extern "C"
