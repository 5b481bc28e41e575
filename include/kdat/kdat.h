/* libkdat: the DAT archives of Korvelin, read from C and from any language
 * that can call C.
 *
 * An archive is opened once and then asked about its entries, by number
 * (0 to kdat_entry_count() - 1, in directory order) or by name. Reading
 * gives the entry's file bytes exactly as `kdat cat` writes them, with the
 * same verdicts: a stream that is corrupt, holds more bytes than the entry's
 * size or fewer, or lies past the end of the archive is an error, never a
 * quiet short read. Extraction writes as `kdat extract` does: each name
 * judged safe first, each file written under a temporary name and renamed
 * into place whole, nothing written through a link.
 *
 * Every call that can fail returns a kdat_status and, when `error` is not
 * NULL, fills it with the code and the line `kdat` prints for the same
 * fault (without its "kdat: " prefix). Texts and names are UTF-8. Paths are
 * the host's bytes on POSIX hosts, and UTF-8 on Windows.
 *
 * Threads: one open archive may be read by several threads at once, each
 * with its own calls and its own readers. A reader belongs to one thread
 * at a time. kdat_close must come after every other call on the archive
 * and after every reader of it is closed.
 */
#ifndef KDAT_KDAT_H
#define KDAT_KDAT_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(KDAT_STATIC)
#if defined(KDAT_BUILDING_LIBRARY)
#define KDAT_API __declspec(dllexport)
#else
#define KDAT_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define KDAT_API __attribute__((visibility("default")))
#else
#define KDAT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum kdat_status {
    KDAT_OK = 0,
    KDAT_ERROR_ARGUMENT = 1,     /* a NULL handle, a number past the last entry, an unknown encoding */
    KDAT_ERROR_CANNOT_OPEN = 2,  /* no such file, no permission, not a regular file */
    KDAT_ERROR_NOT_ARCHIVE = 3,  /* no "KDAT" signature, or shorter than the header */
    KDAT_ERROR_INCOMPLETE = 4,   /* the directory reaches past the end of the file */
    KDAT_ERROR_NO_MEMORY = 5,    /* the machine ran out of memory: nothing to do with the archive */
    KDAT_ERROR_NO_ENTRY = 6,     /* no entry of that name */
    KDAT_ERROR_CORRUPT = 7,      /* the entry cannot be read: a corrupt or too long stream, a payload
                                    past the end of the archive */
    KDAT_ERROR_SHORT = 8,        /* a sound stream that ends before the entry's size: the bytes it
                                    holds were given, and no more */
    KDAT_ERROR_BUFFER = 9,       /* the caller's buffer cannot hold the entry's size */
    KDAT_ERROR_NAME = 10,        /* a name that is unsafe to write, or does not convert */
    KDAT_ERROR_OUTPUT = 11,      /* a file or folder could not be written */
} kdat_status;

/* The longest text an error carries, its NUL included; a longer line is cut
 * at a character's boundary. */
#define KDAT_ERROR_TEXT_BYTES 1024

typedef struct kdat_error {
    int code;                          /* a kdat_status */
    char text[KDAT_ERROR_TEXT_BYTES];  /* "archive.dat: #3 a\b.txt: the stream is corrupt" */
} kdat_error;

typedef struct kdat_archive kdat_archive;
typedef struct kdat_reader kdat_reader;

/* One entry's facts. The pointers stay valid until the archive is closed. */
typedef struct kdat_entry {
    int32_t number;           /* counted from 1, as `kdat list` shows it */
    const char* name_bytes;   /* the name as the record holds it, NOT NUL-terminated */
    size_t name_length;       /* up to the record's first NUL, at most 128 */
    const char* name;         /* the name in UTF-8, NUL-terminated; NULL when it does not convert */
    uint32_t size;            /* the file's bytes */
    uint32_t packed_size;     /* the zlib stream's bytes; 0 for a stored entry */
    uint32_t offset;          /* of the payload, from the start of the archive */
    int compressed;           /* 1 for a zlib stream, 0 for stored bytes */
} kdat_entry;

/* The library's version, "MAJOR.MINOR.PATCH", the same as `kdat --version`'s. */
KDAT_API const char* kdat_version(void);

/* The line of a status alone, for a caller with no kdat_error at hand. */
KDAT_API const char* kdat_status_text(int status);

/* Opens the archive at `path` and reads its directory. `encoding` names the
 * code page the entries' names are written in ("cp1252", "cp932", ...), as
 * `kdat --name-encoding` takes it; NULL takes the names' bytes as they
 * stand, which are their UTF-8 name where they form valid UTF-8. */
KDAT_API int kdat_open(const char* path, const char* encoding, kdat_archive** archive, kdat_error* error);

/* Closes the archive and frees all it holds. NULL is let be. */
KDAT_API void kdat_close(kdat_archive* archive);

/* The number of entries in the directory. */
KDAT_API int32_t kdat_entry_count(const kdat_archive* archive);

/* The facts of the entry at `index`, counted from 0. */
KDAT_API int kdat_entry_at(const kdat_archive* archive, int32_t index, kdat_entry* entry, kdat_error* error);

/* Every name at once: the entries' UTF-8 names (or their bytes as they
 * stand, where they do not convert), in directory order, each followed by
 * a NUL. The block belongs to the archive. For building a list of many
 * names in one call. */
KDAT_API int kdat_name_block(const kdat_archive* archive, const char** block, size_t* length, kdat_error* error);

/* The index of the entry named `name` (UTF-8), found as `kdat cat` finds
 * it: case and the direction of slashes do not matter, and of several
 * entries of that name the last one is taken; "#N" names the entry listed
 * as N. KDAT_ERROR_NO_ENTRY when none is. */
KDAT_API int kdat_find(const kdat_archive* archive, const char* name, int32_t* index, kdat_error* error);

/* The entry's file bytes into `buffer`, which must hold `capacity` bytes,
 * at least the entry's size. `*length` is set to the bytes written, on a
 * KDAT_ERROR_SHORT too. */
KDAT_API int kdat_read(const kdat_archive* archive, int32_t index, void* buffer, size_t capacity, size_t* length,
                       kdat_error* error);

/* A reader of one entry's bytes in order, in a few MiB whatever the
 * entry's size. */
KDAT_API int kdat_reader_open(const kdat_archive* archive, int32_t index, kdat_reader** reader, kdat_error* error);

/* Up to `capacity` next bytes into `buffer`; `*length` 0 with KDAT_OK at
 * the end. A fault is told at the read that reaches it, after the bytes
 * inflated before it were given; the reader then gives no more. Only that
 * last read's KDAT_OK vouches for the bytes: a stream damaged in its middle
 * may inflate to wrong bytes before the damage shows, as `kdat cat` of a
 * large entry writes them before its error line. */
KDAT_API int kdat_reader_read(kdat_reader* reader, void* buffer, size_t capacity, size_t* length, kdat_error* error);

/* Closes the reader. NULL is let be. */
KDAT_API void kdat_reader_close(kdat_reader* reader);

/* Checks the entry as `kdat test` does: its name, then its whole payload,
 * nothing written. KDAT_OK when it is sound. */
KDAT_API int kdat_test_entry(const kdat_archive* archive, int32_t index, kdat_error* error);

/* Told of each problem `kdat_test` finds: the entry's number (from 1), its
 * name as shown, and the problem's words, as `kdat test --json` gives them. */
typedef void (*kdat_problem_callback)(void* context, int32_t number, const char* name, const char* problem);

/* Checks every entry, reading ahead on `threads` threads (0: as `kdat
 * test` chooses). `*problems` is set to the number found. KDAT_OK when the
 * check ran to its end, whatever it found. */
KDAT_API int kdat_test(const kdat_archive* archive, int threads, kdat_problem_callback report, void* context,
                       uint64_t* problems, kdat_error* error);

/* Which entries kdat_extract writes, and how. */
typedef struct kdat_extract_options {
    const char* const* include; /* globs as `kdat extract -i` reads them; none: every entry */
    size_t include_count;
    const char* const* exclude; /* globs as `-x` reads them */
    size_t exclude_count;
    int keep_existing;          /* 1: leave a file that stands at an entry's place, as `-k` */
    int threads;                /* threads that read ahead; 0: as `kdat extract` chooses */
} kdat_extract_options;

/* Told of each entry kdat_extract could not write: its number (from 1)
 * and the error, as `kdat extract` tells it. */
typedef void (*kdat_failure_callback)(void* context, int32_t number, const kdat_error* failure);

typedef struct kdat_extract_result {
    uint64_t written, skipped, failed;
} kdat_extract_result;

/* Extracts the chosen entries beneath `destination`, made when missing, as
 * `kdat extract -C destination` does. An entry that fails is told to
 * `failed` (which may be NULL) and the next one taken; KDAT_OK when every
 * chosen entry was written or kept. When the destination refuses every
 * write (full, read-only), the run stops there and that is the error.
 * `options` may be NULL: every entry, files standing there replaced. */
KDAT_API int kdat_extract(const kdat_archive* archive, const char* destination, const kdat_extract_options* options,
                          kdat_failure_callback failed, void* context, kdat_extract_result* result,
                          kdat_error* error);

/* Extracts the one entry at `index` beneath `destination`, as kdat_extract
 * would write it. */
KDAT_API int kdat_extract_entry(const kdat_archive* archive, int32_t index, const char* destination,
                                int keep_existing, kdat_error* error);

#ifdef __cplusplus
}
#endif

#endif /* KDAT_KDAT_H */
