/* Decodes an APE file (or a link file's range) to a WAV file through the Quillfen APE
 * library, a frame at a time, naming every frame that fails its check.
 *   decode_to_wav IN.ape OUT.wav
 * Exit status: 0 every frame ok, 1 the input or output failed, 2 some frames failed. */
#include <quillfen/ape.h>
#include <stdio.h>
#include <stdlib.h>

static void put(unsigned char* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

/* The 44-byte header of a PCM WAV file. */
static void wav_header(unsigned char h[44], const qape_format* f, uint32_t data_bytes) {
    const unsigned char tags[] = "RIFF    WAVEfmt                     data";
    for (int i = 0; i < 40; ++i) h[i] = tags[i];
    put(h + 4, 36 + data_bytes, 4);
    put(h + 16, 16, 4);
    put(h + 20, 1, 2); /* PCM */
    put(h + 22, (uint32_t)f->channels, 2);
    put(h + 24, (uint32_t)f->sample_rate, 4);
    put(h + 28, (uint32_t)(f->sample_rate * f->block_align), 4);
    put(h + 32, (uint32_t)f->block_align, 2);
    put(h + 34, (uint32_t)f->bits_per_sample, 2);
    put(h + 40, data_bytes, 4);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: decode_to_wav IN.ape OUT.wav\n");
        return 1;
    }
    char message[512];
    qape_decoder* decoder = NULL;
    if (qape_open_file(argv[1], &decoder, message, sizeof message) != QAPE_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], message);
        return 1;
    }
    qape_format format;
    qape_facts facts;
    qape_get_format(decoder, &format);
    qape_get_facts(decoder, &facts);
    const size_t capacity = (size_t)facts.blocks_per_frame * (size_t)format.block_align;
    unsigned char* buffer = malloc(capacity);
    FILE* out = fopen(argv[2], "wb");
    int status = buffer != NULL && out != NULL ? 0 : 1;

    unsigned char header[44];
    wav_header(header, &format, (uint32_t)(facts.total_blocks * format.block_align));
    if (status == 0 && fwrite(header, 1, sizeof header, out) != sizeof header)
        status = 1;
    int frames = 0, failed = 0;
    while (status != 1) {
        qape_frame frame;
        const qape_error error = qape_decode_frame(decoder, buffer, capacity, &frame);
        if (frame.blocks == 0 || (error != QAPE_OK && error != QAPE_ERROR_FRAME)) {
            if (error != QAPE_OK) {
                fprintf(stderr, "%s: %s\n", argv[1], qape_error_text(error));
                status = 1;
            }
            break;
        }
        ++frames; /* the buffer holds a whole frame: one call, one frame */
        if (!frame.ok) {
            fprintf(stderr, "%s: frame %d failed its check\n", argv[1], (int)frame.index);
            ++failed;
            status = 2;
        }
        const size_t bytes = (size_t)frame.blocks * (size_t)format.block_align;
        if (fwrite(buffer, 1, bytes, out) != bytes)
            status = 1;
    }
    if (out != NULL && fclose(out) != 0)
        status = 1;
    free(buffer);
    qape_close(decoder);
    printf("%s: %d frames, %d failed\n", argv[1], frames, failed);
    return status;
}
