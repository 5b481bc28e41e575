/* A program of someone else's, built against an installed libkdat: it lists
 * an archive, reads every entry whole and again through a reader, and
 * compares the two. It ends with 0 only when every entry read alike.
 *
 *   read_archive ARCHIVE
 */
#include <kdat/kdat.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Odd, so that the reader's pieces never line up with its own blocks. */
#define READER_PIECE 7919

static int report(const kdat_error* error) {
    fprintf(stderr, "read_archive: %s\n", error->text);
    return 0;
}

/* The entry's bytes read through a reader match `whole`, all `length` of them. */
static int reader_matches(const kdat_archive* archive, int32_t index, const unsigned char* whole, size_t length) {
    kdat_error error;
    kdat_reader* reader = NULL;
    if (kdat_reader_open(archive, index, &reader, &error) != KDAT_OK) return report(&error);
    unsigned char piece[READER_PIECE];
    size_t total = 0;
    int alike = 1;
    for (;;) {
        size_t got = 0;
        if (kdat_reader_read(reader, piece, sizeof piece, &got, &error) != KDAT_OK) {
            alike = report(&error);
            break;
        }
        if (got == 0) break;
        if (got > length - total || memcmp(piece, whole + total, got) != 0) {
            fprintf(stderr, "read_archive: entry %d: the reader gives other bytes at %zu\n", (int)index + 1, total);
            alike = 0;
            break;
        }
        total += got;
    }
    kdat_reader_close(reader);
    if (alike && total != length) {
        fprintf(stderr, "read_archive: entry %d: the reader gives %zu bytes of %zu\n", (int)index + 1, total, length);
        alike = 0;
    }
    return alike;
}

/* Lists the entry, reads it whole and through a reader; adds its size to *bytes. */
static int entry_reads_alike(const kdat_archive* archive, int32_t index, unsigned long long* bytes) {
    kdat_error error;
    kdat_entry entry;
    if (kdat_entry_at(archive, index, &entry, &error) != KDAT_OK) return report(&error);
    printf("%5d %10u %s\n", (int)entry.number, (unsigned)entry.size, entry.name ? entry.name : "(not UTF-8)");
    unsigned char* whole = malloc((size_t)entry.size + 1);
    if (whole == NULL) {
        fprintf(stderr, "read_archive: out of memory\n");
        return 0;
    }
    size_t length = 0;
    int alike = kdat_read(archive, index, whole, (size_t)entry.size + 1, &length, &error) == KDAT_OK ? 1 : report(&error);
    if (alike && length != entry.size) {
        fprintf(stderr, "read_archive: entry %d: %zu bytes read of its %u\n", (int)entry.number, length, (unsigned)entry.size);
        alike = 0;
    }
    if (alike) alike = reader_matches(archive, index, whole, length);
    free(whole);
    *bytes += length;
    return alike;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: read_archive ARCHIVE\n");
        return 2;
    }
    kdat_error error;
    kdat_archive* archive = NULL;
    if (kdat_open(argv[1], NULL, &archive, &error) != KDAT_OK) {
        report(&error);
        return 2;
    }
    int32_t count = kdat_entry_count(archive);
    int32_t alike = 0;
    unsigned long long bytes = 0;
    for (int32_t index = 0; index < count; ++index) alike += entry_reads_alike(archive, index, &bytes);
    kdat_close(archive);
    printf("libkdat %s: %d of %d entries read alike whole and through a reader, %llu bytes\n", kdat_version(),
           (int)alike, (int)count, bytes);
    return alike == count && count > 0 ? 0 : 1;
}
