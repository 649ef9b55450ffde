#pragma once

// The one entry every code-signing fuzz target feeds: bytes named as a file
// of one kind go through the format table, the backend's parser, the
// signature check and a re-signing.

#include <cstddef>
#include <cstdint>

// fileName's extension picks the backend ("a.exe", "a.cab", ...). Aborts
// when an invariant breaks; a service error is the expected answer to
// damaged input.
int FuzzSignable(const char* fileName, const uint8_t* data, size_t size);
