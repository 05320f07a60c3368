/* Quillfen APE: a small, dependable reader of APE lossless audio files.
 *
 * Open a file (.ape or .mac, or an .apl link file naming a block range of one) by name, from
 * bytes in memory, or through read/seek/size callbacks of your own; ask for its format and
 * facts; decode PCM into your own buffer, a piece or a frame at a time; seek to any block.
 * A block is one sample of every channel; the PCM is little-endian, interleaved, unsigned for
 * 8 bits and signed for 16 and 24, exactly as the original WAV data.
 *
 * The file's tags (an APE tag, or an ID3v1 tag when it has none) are there to read too: every
 * item with its name and bytes, a text as UTF-8, a picture split into its name and image, and
 * the WAV header and trailing bytes that restore the original WAV file exactly.
 *
 * Every call reports through a qape_error; qape_error_text() gives its words. The library keeps
 * no global state: decoders are independent, and one decoder may be used by one thread at a
 * time. Nothing here allocates memory that the caller has to free, except the decoder itself,
 * which qape_close() releases.
 */
#ifndef QUILLFEN_APE_H
#define QUILLFEN_APE_H

#include <stddef.h>
#include <stdint.h>

#include "quillfen/ape_version.h"

/* QAPE_API marks the library's functions. The shared library is built with QAPE_BUILD_SHARED
 * and exports these and nothing else; a Windows program that links quillfen-ape.dll may define
 * QAPE_DLL to import them directly (the import library works without it). Programs linking
 * the static library define neither. */
#if defined(QAPE_BUILD_SHARED) && defined(_WIN32)
#define QAPE_API __declspec(dllexport)
#elif defined(QAPE_BUILD_SHARED) && defined(__GNUC__)
#define QAPE_API __attribute__((visibility("default")))
#elif defined(QAPE_DLL) && defined(_WIN32)
#define QAPE_API __declspec(dllimport)
#else
#define QAPE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a call reports. QAPE_OK is 0; every other value has its text in qape_error_text(). */
typedef enum qape_error {
    QAPE_OK = 0,
    QAPE_ERROR_ARGUMENT,    /* a null pointer, an empty name, a block outside the file */
    QAPE_ERROR_NAME,        /* a name that does not end in .ape, .mac or .apl */
    QAPE_ERROR_OPEN,        /* the file does not exist or cannot be read */
    QAPE_ERROR_SIGNATURE,   /* no APE signature found: not an APE file */
    QAPE_ERROR_UNSUPPORTED, /* a version or format that this library does not decode */
    QAPE_ERROR_HEADER,      /* a header field that no file can have */
    QAPE_ERROR_LINK,        /* a link file without all of its keys */
    QAPE_ERROR_MEMORY,      /* memory ran out */
    QAPE_ERROR_READ,        /* the input failed to read while decoding */
    QAPE_ERROR_FRAME,       /* a frame failed its check: its blocks are not the original audio */
    QAPE_ERROR_FAILED,      /* anything else */
    QAPE_ERROR_NOT_FOUND,   /* no tag item of that name, of that kind, or no such value */
    QAPE_ERROR_CUE_SHEET,   /* a cue sheet was found but cannot be followed */
    QAPE_ERROR_COUNT        /* the number of codes, not a code */
} qape_error;

/* A short English text for `error`, never null; static, never freed. Codes outside the enum
 * give "unknown error". The open calls below also give a longer message naming the cause. */
QAPE_API const char* qape_error_text(qape_error error);

/* An open file and where decoding stands in it. Opaque; made by the qape_open_ calls,
 * released by qape_close(). */
typedef struct qape_decoder qape_decoder;

/* Input of your own. The library calls these on the thread that calls it, and only while the
 * decoder exists; `context` is passed back unchanged and stays yours. */
typedef struct qape_reader {
    void* context;
    /* Reads up to `size` bytes at the current position into `buffer`: the number of bytes
     * read, fewer only at the end of the input (0 there), or -1 on failure. */
    int64_t (*read)(void* context, void* buffer, int32_t size);
    /* Moves to `position` bytes from the start of the input: 0, or -1 on failure. The library
     * seeks backwards as well as forwards; input that cannot (a pipe) must be buffered. */
    int (*seek)(void* context, int64_t position);
    /* The input's size in bytes, asked once while opening; -1 when it is not known, which the
     * library refuses (it reads the tags at the end of the input). */
    int64_t (*size)(void* context);
} qape_reader;

/* The open calls. Each stores a new decoder in *decoder and returns QAPE_OK, or stores null
 * and returns why not; with `message` given (and `message_size` above 0) it also receives a
 * zero-terminated sentence naming the cause: the system's reason a file cannot be read, the
 * unsupported version, the impossible field and its value, the image a link file names, how
 * early a cut file ends. On QAPE_OK it receives qape_error_text(QAPE_OK), or, for a file that
 * ends before the data its headers describe, what is missing ("the file ends 212 bytes early:
 * frame 2 is missing"): the frames there decode, the missing ones fail their check. */

/* Opens the file named `path` (UTF-8) by its extension: .ape or .mac as an APE file, .apl as a
 * link file, which then decodes the block range it names of its image file. */
QAPE_API qape_error qape_open_file(const char* path, qape_decoder** decoder, char* message,
                                   size_t message_size);

/* Opens an APE file read through `reader`. The structure is copied; its functions and context
 * must stay usable until qape_close(). Link files cannot be read this way (they name another
 * file). */
QAPE_API qape_error qape_open_reader(const qape_reader* reader, qape_decoder** decoder,
                                     char* message, size_t message_size);

/* Opens an APE file held in memory: `size` bytes at `data`, borrowed (not copied), which must
 * stay unchanged until qape_close(). */
QAPE_API qape_error qape_open_memory(const void* data, size_t size, qape_decoder** decoder,
                                     char* message, size_t message_size);

/* Opens an APE file read through `reader` as qape_open_reader() does, for a reader each of whose
 * calls costs more than its bytes (a platform stream behind a lock, a device): the library
 * reads it in pieces of 256 KiB where it stands and serves its own small reads from them, so
 * that decoding makes a few calls a second. Opening then reads up to that much of the start
 * of the input, whatever the headers need. */
QAPE_API qape_error qape_open_reader_buffered(const qape_reader* reader, qape_decoder** decoder,
                                              char* message, size_t message_size);

/* Opens the file named `path` as qape_open_file() does, and also a file whose headers read but
 * that no decoder here takes (a version, a compression level or a shape this library does not
 * decode): the calls that describe a file (format, facts, file info, tags, WAV header) then
 * answer from its headers, and qape_decode, qape_decode_frame and the seeks return
 * QAPE_ERROR_UNSUPPORTED. qape_file_info's `decodable` tells the two apart; for a file that
 * does not decode, `message` receives why. For a program that describes files. */
QAPE_API qape_error qape_open_file_info(const char* path, qape_decoder** decoder, char* message,
                                        size_t message_size);

/* Opens input read through `reader` as qape_open_reader() does, and also one whose headers
 * read but that no decoder here takes, as qape_open_file_info() does for a file. */
QAPE_API qape_error qape_open_reader_info(const qape_reader* reader, qape_decoder** decoder,
                                          char* message, size_t message_size);

/* Closes the decoder and everything it opened. A null decoder is allowed and does nothing. */
QAPE_API void qape_close(qape_decoder* decoder);

/* The PCM that decoding delivers. */
typedef struct qape_format {
    int32_t sample_rate;     /* blocks per second */
    int32_t channels;        /* 1 or 2 */
    int32_t bits_per_sample; /* 8, 16 or 24 */
    int32_t block_align;     /* bytes per block: channels * bits_per_sample / 8 */
} qape_format;

/* What the file's headers say, and the range that decoding covers. */
typedef struct qape_facts {
    int32_t version;           /* format version, e.g. 3990 */
    int32_t compression_level; /* 1000 to 5000 */
    int32_t format_flags;      /* the header's flag bits */
    int32_t blocks_per_frame;  /* blocks of every frame but the last */
    int32_t total_frames;      /* frames in the whole file */
    int64_t first_block;       /* where decoding starts in the file: 0, or a link's start */
    int64_t total_blocks;      /* blocks decoding delivers: the file's, or the link's range */
    int64_t length_ms;         /* of total_blocks, truncated */
    int32_t average_bitrate;   /* kilobits per second of the range */
    int64_t file_bytes;        /* size of the APE file (for a link: of its image) */
} qape_facts;

/* Fills *format; QAPE_ERROR_ARGUMENT for a null pointer. */
QAPE_API qape_error qape_get_format(const qape_decoder* decoder, qape_format* format);

/* Fills *facts; QAPE_ERROR_ARGUMENT for a null pointer. */
QAPE_API qape_error qape_get_facts(const qape_decoder* decoder, qape_facts* facts);

/* Every fact the headers give, for a program that shows them all. The block, time and bitrate
 * fields describe the whole file (qape_facts gives the range); the WAV sizes are those of the
 * PCM that decoding gives (for a link file, its range's own 44-byte header and no trailer). */
typedef struct qape_file_info {
    int32_t decodable;          /* 1 when this library decodes the file (see qape_open_file_info) */
    int32_t version;            /* as qape_facts */
    int32_t compression_level;  /* as qape_facts */
    int32_t format_flags;       /* as qape_facts */
    int32_t sample_rate;        /* as qape_format */
    int32_t bits_per_sample;    /* as qape_format */
    int32_t channels;           /* as qape_format */
    int32_t block_align;        /* as qape_format */
    int32_t blocks_per_frame;   /* as qape_facts */
    int32_t final_frame_blocks; /* blocks of the last frame */
    int32_t total_frames;       /* as qape_facts */
    int64_t total_blocks;       /* of the whole file */
    int64_t length_ms;          /* of the whole file, truncated */
    int32_t average_bitrate;    /* kilobits per second of the whole file */
    int32_t decompressed_bitrate; /* kilobits per second of its PCM */
    int64_t wav_header_bytes;     /* the WAV header's size (see qape_get_wav_header) */
    int64_t wav_trailing_bytes;   /* the trailing bytes' size (see qape_get_wav_trailer) */
    int64_t wav_data_bytes;       /* the PCM bytes of the whole file */
    int64_t ape_total_bytes;      /* the APE file's size, up to 2 GiB - 1 */
    int32_t signature_offset;     /* where the APE signature starts (after an ID3v2 tag, say) */
    int32_t seek_table_elements;  /* entries of the seek table */
    int32_t tag_bytes;            /* bytes of the tags at the end of the file */
} qape_file_info;

/* Fills *info; QAPE_ERROR_ARGUMENT for a null pointer. */
QAPE_API qape_error qape_get_file_info(const qape_decoder* decoder, qape_file_info* info);

/* Decodes up to `blocks` blocks from the current position into `buffer`, which holds
 * blocks * block_align bytes; *decoded receives the number delivered (0 at the end of the
 * range, which is not an error). QAPE_ERROR_FRAME when a frame among them failed its check:
 * it is delivered as silence from where its decoding failed (a frame that decoded whole but
 * disagrees with its checksum, as decoded), and the next frame decodes as usual. */
QAPE_API qape_error qape_decode(qape_decoder* decoder, void* buffer, int32_t blocks,
                                int32_t* decoded);

/* The outcome of one frame, or of the part of it that qape_decode_frame delivered. */
typedef struct qape_frame {
    int32_t index;       /* frame of the file, counted from 0 */
    int32_t wide;        /* 1 when they passed the check only as decoded with the 64-bit sums
                            that some encoders use for more than 16 bits per sample, else 0;
                            it fills what was padding before first_block, so that the record
                            keeps the size that programs built with an earlier header allocate */
    int64_t first_block; /* its first block delivered, counted from the start of the range */
    int32_t blocks;      /* blocks delivered; 0 at the end of the range */
    int32_t ok;          /* 1 when they passed the frame's check, 0 when it failed */
} qape_frame;

/* Decodes from the current position to the end of its frame, or as many blocks as fit in
 * `capacity` bytes, never crossing into the next frame, and describes them in *frame. A
 * buffer of blocks_per_frame * block_align bytes always takes the rest of a frame. Returns as
 * qape_decode() does; QAPE_ERROR_ARGUMENT when not even one block fits. */
QAPE_API qape_error qape_decode_frame(qape_decoder* decoder, void* buffer, size_t capacity,
                                      qape_frame* frame);

/* Moves to `block`, counted from the start of the range (0 <= block < total_blocks): the next
 * decode delivers that block first. QAPE_ERROR_ARGUMENT for a block outside the range. */
QAPE_API qape_error qape_seek(qape_decoder* decoder, int64_t block);

/* The block the next decode delivers, counted from the start of the range; -1 for a null
 * decoder. */
QAPE_API int64_t qape_position(qape_decoder* decoder);

/* Moves to the first block of frame `index` of the file (0 <= index < total_frames) that lies
 * in the range: for a link file, the range's first block when the frame begins before it.
 * QAPE_ERROR_ARGUMENT for a frame outside the range. A program that decodes on several threads
 * opens one decoder per thread and gives each its frames. */
QAPE_API qape_error qape_seek_frame(qape_decoder* decoder, int32_t index);

/* --- The stored WAV header and trailing bytes --------------------------------------------
 * Written before and after the PCM, they give back the original WAV file byte for byte. A
 * file that stores no header gets the canonical 44-byte header of its PCM (a link file always
 * does, for its range). The bytes stay valid until qape_close(); *size is 0 (and *data null)
 * when there are none. QAPE_ERROR_READ when they cannot be read, QAPE_ERROR_HEADER when the
 * file's sizes for them are impossible. */
QAPE_API qape_error qape_get_wav_header(qape_decoder* decoder, const void** data, size_t* size);
QAPE_API qape_error qape_get_wav_trailer(qape_decoder* decoder, const void** data, size_t* size);

/* For a program that writes WAV files of its own: the 18 bytes of a Windows WAVEFORMATEX for
 * PCM of `channels` channels of `bits_per_sample` bits at `sample_rate` blocks per second (no
 * extra bytes), and the canonical 44-byte RIFF/WAVE header of `data_bytes` bytes of PCM in that
 * format, followed in the file by `trailing_bytes` more. Both return 0, or -1 for a null
 * pointer. */
QAPE_API int32_t qape_fill_wave_format(void* format, int32_t sample_rate, int32_t bits_per_sample,
                                       int32_t channels);
QAPE_API int32_t qape_fill_wave_header(void* header, int32_t data_bytes, const void* format,
                                       int32_t trailing_bytes);

/* --- Tags ---------------------------------------------------------------------------------
 * The items of the file's APE tag (for a link file, the link file's own tag), found at the end
 * of the file or just before an ID3v1 tag there, or, when there is none, the fields of its
 * ID3v1 tag ("Title", "Artist", "Album", "Year", "Comment", "Track", and "Genre" unless its
 * byte says none), without their padding spaces. Names, values and pictures handed out stay
 * valid until qape_close(). */

/* Where the items came from. */
typedef enum qape_tag_type {
    QAPE_TAG_NONE = 0, /* the file has no tag */
    QAPE_TAG_APE,      /* an APE tag (see qape_tag_info for its version) */
    QAPE_TAG_ID3V1     /* an ID3v1 tag and no APE tag */
} qape_tag_type;

/* What an item's value is. */
typedef enum qape_tag_kind {
    QAPE_TAG_TEXT = 0,   /* text: UTF-8 in APE tags from version 2000 (a value that is not
                            UTF-8 is read in the ANSI code page), the ANSI code page before;
                            "A\0B" is a list of two values */
    QAPE_TAG_BINARY = 1, /* bytes, such as a picture */
    QAPE_TAG_LOCATOR = 2 /* text naming where the value is (a URL or a file name) */
} qape_tag_kind;

typedef struct qape_tag_info {
    qape_tag_type type;
    int32_t version; /* the APE tag's version as its footer gives it (1000 or 2000 in the
                        files taggers write; any number up to 2000 is taken), 0 for the others */
    int32_t items;   /* how many items qape_tag_item_at() gives */
    int64_t bytes;   /* what the tag takes at the end of the file, in bytes (0 for none), so
                        that the file's other bytes are the audio and its headers */
} qape_tag_info;

typedef struct qape_tag_item {
    const char* name;  /* zero-terminated; printable ASCII */
    const void* value; /* value_size bytes as stored, followed by two zero bytes */
    size_t value_size;
    qape_tag_kind kind; /* the item's type bits; the reserved fourth type reads as binary */
    int read_only;      /* 1 when the item's read-only flag is set */
} qape_tag_item;

/* Fills *info; a file without a tag has type QAPE_TAG_NONE and no items. bytes counts both
 * tags of a file that has an APE tag and an ID3v1 tag after it. */
QAPE_API qape_error qape_get_tag_info(qape_decoder* decoder, qape_tag_info* info);

/* Fills *item with item `index` (0 <= index < items); QAPE_ERROR_ARGUMENT outside. */
QAPE_API qape_error qape_tag_item_at(qape_decoder* decoder, int32_t index, qape_tag_item* item);

/* The index of the first item named `name`, letters A-Z compared without regard to case;
 * -1 when there is none (or for a null argument). */
QAPE_API int32_t qape_tag_find(qape_decoder* decoder, const char* name);

/* The number of values of the text item `name`: a list "A\0B" has two, empty values are
 * skipped; 0 when there is no such text item. */
QAPE_API int32_t qape_tag_value_count(qape_decoder* decoder, const char* name);

/* The text of item `name` as UTF-8, by the tag's own rules: value `value` of a list (from 0),
 * or, with `value` -1, all of them joined by "; ". Sequences that are not valid in the item's
 * encoding become U+FFFD; the text is capped at 1024 UTF-16 units, never half a character.
 * The text and its zero go into `buffer` of `size` bytes, cut at a character's end when they
 * do not fit; *length (when not null) receives the whole text's length in bytes, without the
 * zero, so that a second call can give it room. QAPE_ERROR_NOT_FOUND when there is no such
 * text item or value (a binary item or a locator is never text). */
QAPE_API qape_error qape_tag_text(qape_decoder* decoder, const char* name, int32_t value,
                                  char* buffer, size_t size, size_t* length);

/* The whole value of item `index` (0 <= index < items) in UTF-8, as a program shows it: as
 * stored where the tag's texts are UTF-8, and converted piece by piece from the ANSI code page
 * where they are not (APE tags before version 2000, whose values also lose the spaces that pad
 * their ends, and values of later tags that are not UTF-8); the zero bytes between the values
 * of a list stay, nothing is capped or replaced. As with qape_tag_text, the text and a zero go
 * into `buffer` of `size` bytes, cut at a character's end when they do not fit; *length (when
 * not null) receives the whole text's length in bytes, without the zero, so that a second call
 * can give it room. QAPE_ERROR_NOT_FOUND for an item that is not text. */
QAPE_API qape_error qape_tag_item_utf8(qape_decoder* decoder, int32_t index, char* buffer,
                                       size_t size, size_t* length);

/* The names of the two picture items that players and taggers use. */
#define QAPE_COVER_FRONT "Cover Art (Front)"
#define QAPE_COVER_OTHER "Cover Art (Other)"

/* A picture item: a zero-terminated file name ("cover.jpg") followed by the image's bytes. */
typedef struct qape_picture {
    const char* file_name; /* as stored (usually UTF-8), zero-terminated */
    const void* data;      /* the image file's bytes: JPEG, PNG, ... as stored */
    size_t size;
} qape_picture;

/* Splits the binary item `name` (QAPE_COVER_FRONT, say) into *picture.
 * QAPE_ERROR_NOT_FOUND when there is no binary item of that name, QAPE_ERROR_FAILED when its
 * value has no zero after the name or no image bytes after it. */
QAPE_API qape_error qape_tag_picture(qape_decoder* decoder, const char* name,
                                     qape_picture* picture);

/* --- Tracks of a CD image ------------------------------------------------------------------
 * A whole CD kept as one file carries a cue sheet that divides it into tracks: in its tag (a
 * text item "Cuesheet"), or beside it, a .cue file whose FILE line names this file or a file
 * of the same base name (Album.cue naming Album.wav, for Album.ape). The tag's sheet comes
 * first. A sheet with several FILE lines gives the tracks of this file only. The text may be
 * UTF-8 (with or without its mark), UTF-16 with its mark, or else the ANSI code page; texts
 * handed out are UTF-8. Only files opened by name look beside themselves; link files have no
 * tracks (their tag's sheet would count in blocks of their image). */

/* The disc as the cue sheet describes it. Texts are "" when the sheet has none; they stay
 * valid until qape_close(). */
typedef struct qape_disc {
    int32_t tracks;          /* how many qape_get_track() gives, 1 to 99 */
    const char* title;       /* TITLE before the first track */
    const char* performer;   /* PERFORMER before the first track */
    const char* songwriter;  /* SONGWRITER before the first track */
    const char* date;        /* REM DATE */
    const char* genre;       /* REM GENRE */
    const char* comment;     /* REM COMMENT */
    const char* disc_id;     /* REM DISCID */
    const char* catalog;     /* CATALOG */
    const char* replay_gain; /* REM REPLAYGAIN_ALBUM_GAIN, as written ("-7.89 dB") */
    const char* replay_peak; /* REM REPLAYGAIN_ALBUM_PEAK */
    const char* source;      /* the .cue file's path, or "tag" for the tag's item */
} qape_disc;

/* One track: a stretch of blocks of the range. A track runs from its INDEX 01 to the next
 * track's (the gap before a track is played with the track before it, as splitters of CD
 * images do by default); the first runs from block 0 and the last to the end, so that the
 * tracks one after the other are the whole file. Positions are exact: 588 blocks a CD frame at
 * 44.1 kHz, frames x rate / 75 at other rates. */
typedef struct qape_track {
    int32_t number;          /* as the sheet numbers it, 1 to 99 */
    const char* title;       /* the track's TITLE, "" when none */
    const char* performer;   /* the track's own PERFORMER, "" when none (the disc's then) */
    const char* songwriter;  /* the track's SONGWRITER */
    const char* isrc;        /* ISRC */
    const char* replay_gain; /* REM REPLAYGAIN_TRACK_GAIN */
    const char* replay_peak; /* REM REPLAYGAIN_TRACK_PEAK */
    int64_t first_block;     /* counted from the start of the range */
    int64_t blocks;
    int64_t pregap_blocks; /* PREGAP: silence before it that the file does not hold */
} qape_track;

/* Finds the cue sheet (once; later calls answer the same) and fills *disc.
 * QAPE_ERROR_NOT_FOUND when there is none; QAPE_ERROR_CUE_SHEET when one was found but cannot
 * be followed (an impossible position, a track without INDEX 01, binary data...), and then
 * `message` (when given) receives the reason, with the sheet's line. */
QAPE_API qape_error qape_get_disc(qape_decoder* decoder, qape_disc* disc, char* message,
                                  size_t message_size);

/* Fills *track with track `index` (0 <= index < disc.tracks). QAPE_ERROR_ARGUMENT outside;
 * the codes of qape_get_disc() when there are no tracks. */
QAPE_API qape_error qape_get_track(qape_decoder* decoder, int32_t index, qape_track* track);

/* --- Vector instructions -------------------------------------------------------------------
 * The decoder's kernels use the best instruction set of the processor, one of "scalar",
 * "sse2", "sse4.1", "avx2" and "avx512bw"; the output is the same for every one. The limit is
 * the process's (the environment variable QUILLFEN_APE_CPU sets it too). */

/* The best set this processor has, and the one the kernels use; static, never freed. */
QAPE_API const char* qape_cpu_detected(void);
QAPE_API const char* qape_cpu_active(void);

/* Limits the kernels to `level` or below. Call it before the first decoder is opened: once the
 * kernels are in use it changes nothing and returns QAPE_ERROR_FAILED. QAPE_ERROR_ARGUMENT for
 * a name that is not one of the five. */
QAPE_API qape_error qape_limit_cpu(const char* level);

/* --- Version ------------------------------------------------------------------------------ */

/* The library's version as "MAJOR.MINOR.PATCH"; static, never freed. The QAPE_VERSION_
 * macros of quillfen/ape_version.h give the version of the header a program was built with. */
QAPE_API const char* qape_version(void);

#ifdef __cplusplus
}
#endif

#endif /* QUILLFEN_APE_H */
