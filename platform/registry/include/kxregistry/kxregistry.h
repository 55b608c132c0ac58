// The settings store that stands in for the system registry: keys named by paths of names separated by
// "\" (names compare without case), each holding named values of a type and some bytes. Each root is
// one text file; every change is written to a new file that is then renamed over the old one, so an
// interrupted write never loses what was stored before. Safe for several threads of one process; a
// lock file serialises the writers of several processes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kxreg {

enum class Root {
    LocalMachine, // machine-wide: KX_MACHINE_REGISTRY, else the first XDG configuration folder
    CurrentUser,  // the user's: XDG_CONFIG_HOME (else HOME/.config)
    ClassesRoot,  // kept beside the user's store
};

// Value types, numbered as the system registry numbers them.
constexpr uint32_t TypeNone = 0;
constexpr uint32_t TypeString = 1; // text with its terminating zero
constexpr uint32_t TypeExpandString = 2;
constexpr uint32_t TypeBinary = 3;
constexpr uint32_t TypeDword = 4; // 32-bit number, little-endian
constexpr uint32_t TypeQword = 11;

// Results.
constexpr int Ok = 0;
constexpr int NotFound = 2;     // the key or value does not exist
constexpr int AccessDenied = 5; // a write through a read-only key
constexpr int WriteFailed = 29; // the store's file could not be written
constexpr int BadArgument = 87;
constexpr int MoreData = 234; // the value is larger than the buffer
constexpr int KeyDeleted = 1018;
constexpr int NoStore = 1021; // no folder is known for the root

enum class Access { ReadOnly, ReadWrite };

struct Key; // an open key; close it with Close

// Opens an existing key ("" is the root's top). Null (and *error) when it does not exist.
Key* Open(Root root, const char* path, Access access, int* error = nullptr);
// Opens the key, creating it and every missing key above it.
Key* Create(Root root, const char* path, int* error = nullptr);
int Close(Key* key);

// Reads a value. *size is the buffer's capacity on entry and the value's length on return (also with
// MoreData); data may be null to ask for the type and length only.
int Query(Key* key, const char* name, uint32_t* type, void* data, uint32_t* size);
int Set(Key* key, const char* name, uint32_t type, const void* data, uint32_t size);
int DeleteValue(Key* key, const char* name);
// Deletes a key with everything below it.
int DeleteKey(Root root, const char* path);
// Names as first stored, in the order they were added.
std::vector<std::string> ValueNames(Key* key);
std::vector<std::string> SubkeyNames(Key* key);
// The entries the last reading of the root's file passed over ("line N: ..."); they stay in the file.
std::vector<std::string> Problems(Root root);

// The file that holds a root's keys; empty when no folder is known.
std::string StoreFile(Root root);
// Points the machine-wide store at a folder (null: back to KX_MACHINE_REGISTRY or the default).
void SetMachineFolder(const char* folder);

} // namespace kxreg
