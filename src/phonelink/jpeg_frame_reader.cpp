/*
 * Decodes one JPEG held in memory into a 32-bit QImage, letting libjpeg shrink the picture while
 * it decodes. read() takes libjpeg's steps in the order it requires: create, header, scale and
 * colour settings, start, rows, finish. The steps that can end in a fatal error sit in small
 * functions with their own setjmp, because a jump may only land in a function that is still
 * running. They share the decompress struct and the error record inside Decompressor, whose
 * destructor releases libjpeg's memory whichever way read() returns.
 */
#include "phonelink/jpeg_frame_reader.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

namespace velstrom {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the step that failed. Only trivially destructible
// state lives in the functions that set the jump point.
struct ErrorJump {
    // Must stay the first member: info->err points here, and jumpBack() casts that pointer back to
    // the whole ErrorJump.
    jpeg_error_mgr manager;
    std::jmp_buf target;
};

[[noreturn]] void jumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump *>(info->err)->target, 1);
}

// A damaged frame is no news worth a log line thirty times a second.
void stayQuiet(j_common_ptr, int)
{
}

bool readHeader(jpeg_decompress_struct *info, ErrorJump *errors, const QByteArray &bytes)
{
    if (setjmp(errors->target))
        return false;
    // libjpeg keeps a pointer to these bytes, not a copy, so the array must stay alive and
    // unchanged until the last row is read.
    jpeg_mem_src(
        info, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    return jpeg_read_header(info, TRUE) == JPEG_HEADER_OK;
}

bool startReading(jpeg_decompress_struct *info, ErrorJump *errors)
{
    if (setjmp(errors->target))
        return false;
    return jpeg_start_decompress(info);
}

bool readRows(jpeg_decompress_struct *info, ErrorJump *errors, uchar *bits, qsizetype bytesPerLine)
{
    if (setjmp(errors->target))
        return false;
    // jpeg_read_scanlines advances output_scanline, which ends the loop. The row address uses
    // bytesPerLine, not width times four, as an image's lines may be padded.
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = bits + qsizetype(info->output_scanline) * bytesPerLine;
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
    }
    return jpeg_finish_decompress(info);
}

// The power of two, up to 8, that reduces `full` to `reduced` as libjpeg
// rounds; 0 when none does.
unsigned denominatorFor(QSize full, QSize reduced)
{
    // For example, 1080x1921 with a reduced size of 540x961: 1 fails, 2 gives (1080 + 1) / 2 = 540
    // and (1921 + 1) / 2 = 961, so 2 is returned.
    for (unsigned denominator : {1U, 2U, 4U, 8U}) {
        if ((full.width() + int(denominator) - 1) / int(denominator) == reduced.width()
            && (full.height() + int(denominator) - 1) / int(denominator) == reduced.height())
            return denominator;
    }
    return 0;
}

bool create(jpeg_decompress_struct *info, ErrorJump *errors)
{
    if (setjmp(errors->target))
        return false;
    jpeg_create_decompress(info);
    return true;
}

class Decompressor {
public:
    Decompressor()
    {
        m_info.err = jpeg_std_error(&m_errors.manager);
        m_errors.manager.error_exit = jumpBack;
        m_errors.manager.emit_message = stayQuiet;
        // Comes after the handlers are set, because creation itself can report a fatal error.
        m_created = create(&m_info, &m_errors);
    }
    ~Decompressor()
    {
        if (m_created)
            jpeg_destroy_decompress(&m_info);
    }
    bool created() const { return m_created; }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    jpeg_decompress_struct *info() { return &m_info; }
    ErrorJump *errors() { return &m_errors; }

private:
    jpeg_decompress_struct m_info {};
    ErrorJump m_errors {};
    bool m_created = false;
};

} // namespace

JpegFrameReader::Frame JpegFrameReader::read(
    const QByteArray &bytes, int maxSide, QSize (*reduce)(QSize full, QSize target), QSize target)
{
    Frame frame;
    if (bytes.isEmpty())
        return frame;
    Decompressor jpeg;
    jpeg_decompress_struct *info = jpeg.info();
    if (!jpeg.created() || !readHeader(info, jpeg.errors(), bytes))
        return frame;
    const QSize full(int(info->image_width), int(info->image_height));
    if (full.width() <= 0 || full.height() <= 0 || full.width() > maxSide || full.height() > maxSide)
        return frame;
    if (info->jpeg_color_space != JCS_GRAYSCALE && info->jpeg_color_space != JCS_YCbCr
        && info->jpeg_color_space != JCS_RGB) {
        frame.outcome = Outcome::Unsupported;
        return frame;
    }
    const QSize reduced = reduce(full, target);
    const unsigned denominator = denominatorFor(full, reduced);
    // A size the decoder cannot produce ends as Refused, the outcome a Frame starts with.
    if (denominator == 0)
        return frame;
    info->scale_num = 1;
    info->scale_denom = denominator;
    // QImage::Format_RGB32 is 0xffRRGGBB in native order.
    info->out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    // The output size is known once decoding has started. It must equal `reduced`, since
    // readRows() fills an image allocated at exactly that size.
    if (!startReading(info, jpeg.errors()) || QSize(int(info->output_width), int(info->output_height)) != reduced)
        return frame;
    QImage image(reduced, QImage::Format_RGB32);
    if (image.isNull() || !readRows(info, jpeg.errors(), image.bits(), image.bytesPerLine()))
        return frame;
    frame.outcome = Outcome::Read;
    frame.image = std::move(image);
    frame.fullSize = full;
    return frame;
}

} // namespace velstrom
