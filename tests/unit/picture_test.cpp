// read_picture: what it returns, and the one line it writes when it cannot.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bombs.hpp"
#include "picture.hpp"
#include "picture_header.hpp"
#include "special_files.hpp"

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// UNIT_PICTURE has to be a string literal, since it is pasted between its neighbours at compile
// time. The tests compare all of the captured stderr with messages built on this prefix, so one
// stray line from a decoder fails them.
const std::string line = "prog: cannot read picture \"" UNIT_PICTURE "\": ";
const std::string missing = line + "no such file or directory\n";
// One wording covers both content that is no picture and a picture cut off before anything can be
// shown.
const std::string damaged = line + "it is damaged, or not a picture the image library reads\n";

// Uses remove_all because a test may leave a folder, a FIFO, a socket or a symbolic link under
// this name. A link is removed itself, not its target. Afterwards nothing is at the path, but its
// folder exists, so a file can be made there at once.
void clear_picture() {
    fs::remove_all(UNIT_PICTURE);
    fs::create_directories(fs::path(UNIT_PICTURE).parent_path());
}

// Clearing first keeps the write from going through a symbolic link or into a FIFO left at the
// path. The stream is a temporary, so it is flushed and closed by the end of the statement, before
// a caller reads the file.
void write_bytes(const std::string& bytes) {
    clear_picture();
    std::ofstream(UNIT_PICTURE, std::ios::binary) << bytes;
}

// The extension alone chooses the encoder. The bytes go to the same path whatever their format, so
// the file's name says nothing about its content.
std::string encode(const cv::Mat& picture, const std::string& ext) {
    std::vector<uchar> bytes;
    cv::imencode(ext, picture, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Made afresh with the same pixels at each call, so a test can compare against a second call. It
// is wider than high, 320 by 240, so a picture turned by a quarter has another size. The blue
// channel wraps: column 256 is 0 again.
cv::Mat gradient() {
    cv::Mat picture(240, 320, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) picture.at<cv::Vec3b>(y, x) = {uchar(x), uchar(y), uchar(x ^ y)};
    return picture;
}


}  // namespace

TEST(ReadPicture, ReturnsThePictureAndSaysNothing) {
    const cv::Mat picture = gradient();
    // PNG is lossless, so the pixels can be required to come back exactly.
    write_bytes(encode(picture, ".png"));
    CaptureStderr();
    const cv::Mat read = read_picture("prog", cv::IMREAD_COLOR);
    EXPECT_EQ(GetCapturedStderr(), "");
    // Asserted first, because cv::norm throws on two pictures of different types.
    ASSERT_EQ(read.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(read, picture, cv::NORM_INF), 0);
}

TEST(ReadPicture, KeepsSixteenBitsOnlyWhenAskedForAnyDepth) {
    // Each sample has its value in the high byte, 2560 being 10 * 256, so the 8-bit reading below
    // must give exactly 10, 20 and 30.
    cv::Mat deep(8, 8, CV_16UC3, cv::Scalar(256 * 10, 256 * 20, 256 * 30));
    write_bytes(encode(deep, ".png"));  // a PNG, though the name says .jpg
    EXPECT_EQ(read_picture("prog", cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH).type(), CV_16UC3);
    const cv::Mat shallow = read_picture("prog", cv::IMREAD_COLOR);
    ASSERT_EQ(shallow.type(), CV_8UC3);
    EXPECT_EQ(shallow.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, 30));
}

TEST(ReadPicture, ShowsWhatATruncatedJpegDecodesTo) {
    const std::string jpeg = encode(gradient(), ".jpg");
    // Two thirds of the file keep the header, which declares the size, and part of the pixel data.
    // The picture therefore keeps its full size although its last rows have no data.
    write_bytes(jpeg.substr(0, jpeg.size() * 2 / 3));
    CaptureStderr();
    const cv::Mat read = read_picture("prog", cv::IMREAD_COLOR);
    EXPECT_EQ(GetCapturedStderr(), "");  // not the decoder's warning
    EXPECT_EQ(read.size(), gradient().size());
}

TEST(ReadPicture, WritesOneLineWhenThereIsNoPicture) {
    const std::string png_signature = "\x89PNG\r\n\x1a\n";
    // The cuts leave headers without pixels. The 33 bytes of PNG are the 8-byte signature and the
    // 25-byte IHDR chunk, so a size is declared and nothing follows. The 20 bytes of JPEG are the
    // 2-byte start marker and the 18-byte JFIF block, which end before any size.
    const struct {
        const char* what;
        std::string bytes;  // what the file holds; a folder when empty
        // Decides what is at the path: false leaves nothing there, true writes the bytes, and
        // empty bytes then make an empty file, which has a message of its own.
        bool file;
        std::string message;
    } cases[] = {
        {"missing", "", false, missing},
        {"empty file", "", true, line + "the file is empty\n"},
        {"text", "a note, not a picture\n", true, damaged},
        {"broken PNG", png_signature + std::string(40, 'x'), true, damaged},
        {"JPEG header only", encode(gradient(), ".jpg").substr(0, 20), true, damaged},
        {"PNG header only", encode(gradient(), ".png").substr(0, 33), true, damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file)
            write_bytes(c.bytes);
        else
            clear_picture();
        // Capturing starts only once the file is in place, so that nothing but the reader's own
        // output is compared.
        CaptureStderr();
        const cv::Mat read = read_picture("prog", cv::IMREAD_COLOR);
        EXPECT_EQ(GetCapturedStderr(), c.message);
        EXPECT_TRUE(read.empty());
    }
    clear_picture();
}

TEST(ReadPicture, RefusesAnythingButARegularFileWithoutWaitingForIt) {
    const std::string refusal = "prog: cannot read picture \"" UNIT_PICTURE "\": not a regular file\n";
    // A sibling of the picture, for the link to point to. clear_picture does not remove it, so the
    // loop does so by name; mkfifo fails where the name is taken.
    const std::string elsewhere = fs::path(UNIT_PICTURE).parent_path() / "elsewhere";
    const struct {
        const char* what;
        // Called after the path is cleared. It returns void because ASSERT_ macros need that, and
        // a failed one leaves only the lambda: the loop still goes on to the read.
        std::function<void()> make;
    } cases[] = {
        {"a folder", [] { fs::create_directory(UNIT_PICTURE); }},
        // No writer: opening it to read would wait for one, forever.
        {"a FIFO", [] { ASSERT_EQ(mkfifo(UNIT_PICTURE, 0600), 0); }},
        {"a FIFO behind a symbolic link",
         [&] {
             ASSERT_EQ(mkfifo(elsewhere.c_str(), 0600), 0);
             fs::create_symlink(elsewhere, UNIT_PICTURE);
         }},
        {"a socket", [] { ASSERT_TRUE(fixtures::make_socket(UNIT_PICTURE)) << UNIT_PICTURE; }},
        {"a device, behind a symbolic link", [] { fs::create_symlink("/dev/zero", UNIT_PICTURE); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear_picture();
        fs::remove(elsewhere);
        c.make();
        CaptureStderr();
        EXPECT_TRUE(read_picture("prog", cv::IMREAD_COLOR).empty());
        EXPECT_EQ(GetCapturedStderr(), refusal);
    }
    clear_picture();
    fs::remove(elsewhere);
}

// The counterpart of the refusals above: what counts is the kind of file the link leads to, not
// that there is a link.
TEST(ReadPicture, ReadsARegularFileBehindASymbolicLink) {
    clear_picture();
    const std::string target = fs::path(UNIT_PICTURE).parent_path() / "target.png";
    std::ofstream(target, std::ios::binary) << encode(gradient(), ".png");
    fs::create_symlink(target, UNIT_PICTURE);
    EXPECT_EQ(cv::norm(read_picture("prog", cv::IMREAD_COLOR), gradient(), cv::NORM_INF), 0);
    clear_picture();
    fs::remove(target);
}

namespace {

// A JPEG with an Exif block saying: turn it a quarter right to show it
// (orientation 6).
std::string jpeg_turned_right(const cv::Mat& picture) {
    const std::string jpeg = encode(picture, ".jpg");
    // The length is given because the bytes contain zeros: without it the string would end at the
    // first one. The same holds for the six bytes of the Exif prefix below.
    const std::string tiff("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);
    const std::string exif = std::string("Exif\0\0", 6) + tiff;
    // A JPEG segment's length counts its own two bytes but not the marker before them: 6 + 26 + 2
    // = 34, written high byte first as 0 and 34.
    const size_t length = exif.size() + 2;
    // The block goes right after the two-byte start-of-image marker, and the rest of the encoded
    // file follows unchanged.
    return jpeg.substr(0, 2) + "\xff\xe1" + char(length >> 8) + char(length & 0xff) + exif + jpeg.substr(2);
}

}  // namespace

TEST(ReadPicture, ReadsEveryKindOfPictureAsTheLibraryReadsItsFileWithoutACopyOfItsOwn) {
    const cv::Mat picture = gradient();
    cv::Mat light;
    // Floating-point samples from 0 to 1, for the HDR and PFM cases.
    picture.convertTo(light, CV_32FC3, 1.0 / 255);
    std::vector<uchar> progressive;
    cv::imencode(".jpg", picture, progressive, {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    // Size takes the width first, so the turned picture's {rows, cols} means 240 wide and 320
    // high.
    const struct {
        const char* what;
        std::string bytes;
        int flags;
        cv::Size size;
        int type;
    } cases[] = {
        {"a JPEG", encode(picture, ".jpg"), cv::IMREAD_COLOR, picture.size(), CV_8UC3},
        {"a progressive JPEG", std::string(progressive.begin(), progressive.end()), cv::IMREAD_COLOR, picture.size(),
         CV_8UC3},
        // From memory the library gives up on it; from the file it shows
        // every row, those past the end gray.
        {"a progressive JPEG cut short", std::string(progressive.begin(), progressive.begin() + progressive.size() * 3 / 5),
         cv::IMREAD_COLOR, picture.size(), CV_8UC3},
        {"a JPEG to be turned by its Exif orientation", jpeg_turned_right(picture), cv::IMREAD_COLOR,
         {picture.rows, picture.cols}, CV_8UC3},
        {"a 16-bit PNG", encode(cv::Mat(8, 8, CV_16UC3, cv::Scalar::all(4000)), ".png"),
         cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH, {8, 8}, CV_16UC3},
        // Pictures whose decoders read only from a file.
        {"a Radiance HDR picture", encode(light, ".hdr"), cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH, picture.size(),
         CV_32FC3},
        {"a PFM picture", encode(light, ".pfm"), cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH, picture.size(), CV_32FC3},
    };
    // Where the library would put a copy of a picture it cannot decode from
    // memory: a folder that is not there, so that such a copy fails.
    setenv("OPENCV_TEMP_PATH", "/nonexistent/folder", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An encoder that gave nothing would turn the case into one of an empty file.
        ASSERT_FALSE(c.bytes.empty());
        write_bytes(c.bytes);
        CaptureStderr();
        const cv::Mat read = read_picture("prog", c.flags);
        EXPECT_EQ(GetCapturedStderr(), "");
        EXPECT_EQ(read.size(), c.size);
        EXPECT_EQ(read.type(), c.type);
        // Captured apart from the reader's output and thrown away, so that the library's own
        // warnings do not count against read_picture.
        CaptureStderr();  // the decoder's warnings
        const cv::Mat want = cv::imread(UNIT_PICTURE, c.flags);
        GetCapturedStderr();
        // The sizes must agree before cv::norm, which throws when they do not.
        ASSERT_EQ(want.size(), read.size());
        EXPECT_EQ(cv::norm(read, want, cv::NORM_INF), 0) << "as the library reads the file";
    }
    unsetenv("OPENCV_TEMP_PATH");
    clear_picture();
}

TEST(ReadPicture, LeavesStderrWorkingAfterwards) {
    clear_picture();
    CaptureStderr();
    read_picture("prog", cv::IMREAD_COLOR);
    // The exact match below shows that later output still reaches stderr, after the reader's
    // message and with nothing in between.
    std::fputs("after\n", stderr);
    EXPECT_EQ(GetCapturedStderr(), missing + "after\n");
}

namespace {

// The picture file's header as the reader finds it, before any decoding.
std::optional<picture_header::Declared> header_of(const std::string& bytes) {
    write_bytes(bytes);
    // The descriptor belongs to this function, which closes it once the header is read.
    const int fd = open(UNIT_PICTURE, O_RDONLY | O_CLOEXEC);
    // 100 is the bound on counting scans. A file with more is reported as 101, as the case of 500
    // scans below shows.
    const auto declared = picture_header::read(fd, 100);
    close(fd);
    return declared;
}

}  // namespace

TEST(PictureHeader, GivesTheSizeOfEveryFormatTheLibraryWrites) {
    // Two different odd numbers, so that a swapped or rounded width and height would show. The
    // clone gives the cut-out rows of its own, without gaps between them.
    const cv::Mat picture = gradient()(cv::Rect(0, 0, 97, 61)).clone();
    cv::Mat light;
    picture.convertTo(light, CV_32FC3, 1.0 / 255);
    cv::Mat gray;
    // PGM and PBM hold one channel, so they are encoded from this one.
    cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
    const struct {
        const char* ext;
        cv::Mat picture;
        std::vector<int> params;
    } cases[] = {
        {".jpg", picture, {}}, {".jpg", picture, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}}, {".png", picture, {}},
        {".webp", picture, {}}, {".webp", picture, {cv::IMWRITE_WEBP_QUALITY, 101}},  // lossless: VP8L
        {".tiff", picture, {}}, {".bmp", picture, {}}, {".ppm", picture, {}}, {".pgm", gray, {}},
        {".pbm", gray, {}}, {".pam", picture, {}}, {".pfm", light, {}}, {".ras", picture, {}},
        {".hdr", light, {}}, {".exr", light, {}}, {".jp2", picture, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext + std::string(c.params.empty() ? "" : " with parameters"));
        // Formats that this build of the library cannot write are passed over. It is asked by file
        // name, hence the made-up "x" before the extension.
        if (!cv::haveImageWriter(std::string("x") + c.ext)) continue;
        const auto declared = header_of(fixtures::encoded(c.picture, c.ext, c.params));
        // Ends the test where no header was found, since the lines below dereference the result.
        ASSERT_TRUE(declared);
        EXPECT_EQ(declared->width, 97);
        EXPECT_EQ(declared->height, 61);
    }
    const auto progressive = header_of(fixtures::encoded(picture, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    EXPECT_TRUE(progressive->progressive);
    EXPECT_GT(progressive->scans, 1);
    EXPECT_LE(progressive->scans, 12);  // what libjpeg writes
    // One past the bound is enough to tell exactly 100 scans from too many, without going through
    // the other 399.
    EXPECT_EQ(header_of(fixtures::scan_bomb({16, 16}, 500))->scans, 101) << "counted no further than asked";
    EXPECT_FALSE(header_of("a note, not a picture\n"));
    clear_picture();
}

TEST(ReadPicture, RefusesAPictureTooLargeOrTooSlowBeforeDecodingIt) {
    const std::string scans = line + "it is a progressive JPEG of more than 100 scans, too many to decode in reasonable time\n";
    // The squares of 20000 and 30000 hold 400 and 900 million pixels, both under the library's
    // default limit of 1 << 30, so the refusal has to come from the reader. The PNG of 1 << 21 by
    // 1 has few pixels but twice the library's default limit of columns, so the width counts by
    // itself.
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"a 558-byte JPEG of 30000×30000", fixtures::jpeg_declaring(30000, 30000),
         line + "it is 30000×30000 pixels, too large to show here\n"},
        {"a JPEG of 20000×20000", fixtures::jpeg_declaring(20000, 20000),
         line + "it is 20000×20000 pixels, too large to show here\n"},
        {"a PNG of 30000×30000", fixtures::png_declaring(30000, 30000),
         line + "it is 30000×30000 pixels, too large to show here\n"},
        {"a PNG wider than the library reads", fixtures::png_declaring(1 << 21, 1),
         line + "it is 2097152×1 pixels, too large to show here\n"},
        {"a PFM of 40000×40000", "PF\n40000 40000\n-1\n" + std::string(64, '\0'),
         line + "it is 40000×40000 pixels, too large to show here\n"},
        {"a progressive JPEG of 2000 scans", fixtures::scan_bomb({64, 48}, 2000), scans},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(c.bytes);
        CaptureStderr();
        const cv::Mat read = read_picture("prog", cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH);
        EXPECT_EQ(GetCapturedStderr(), c.message);
        EXPECT_TRUE(read.empty());
    }
    clear_picture();
}

TEST(ReadPicture, ShowsAProgressiveJpegOfAsManyScansAsEncodersWrite) {
    // 80 scans stay under the bound of 100, so this one has to be decoded.
    write_bytes(fixtures::scan_bomb({64, 48}, 80));
    EXPECT_EQ(read_picture("prog", cv::IMREAD_COLOR).size(), cv::Size(64, 48));
    clear_picture();
}

namespace {

// A PAM of `depth` channels, each pixel's channel c worth value(x, y, c).
std::string pam(int depth, int maxval, const char* tuple_type, int (*value)(int, int, int)) {
    std::string bytes = "P7\nWIDTH 64\nHEIGHT 48\nDEPTH " + std::to_string(depth) + "\nMAXVAL " + std::to_string(maxval) +
                        "\nTUPLTYPE " + tuple_type + "\nENDHDR\n";
    // Samples are written row by row, with the channels of a pixel side by side.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < depth; ++c) {
                const int v = value(x, y, c);
                // Above a MAXVAL of 255 a sample takes two bytes, high byte first: 12900 is
                // written as 50, then 100.
                if (maxval > 255) bytes += char(v >> 8);
                bytes += char(v & 0xff);
            }
    return bytes;
}

// The mask keeps the sum within a byte: x 63, y 47 and channel 3 give 386, stored as 130.
int eight_bits(int x, int y, int c) { return (x * 3 + y + c * 50) & 0xff; }
// The high byte is the eight-bit value and the low byte is 100 throughout. That is under half of
// 256, so cutting off or rounding to 8 bits gives the same result.
int sixteen_bits(int x, int y, int c) { return eight_bits(x, y, c) * 256 + 100; }

// Pixels from a function of row, column and channel.
cv::Mat made(int type, const std::function<double(int, int, int)>& value) {
    cv::Mat picture(48, 64, type);
    // Values are computed as doubles and converted once at the end, so one loop serves every
    // depth. The function gets the column first, then the row, then the channel.
    cv::Mat as_double(48, 64, CV_64FC(picture.channels()));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < picture.channels(); ++c) as_double.ptr<double>(y)[x * picture.channels() + c] = value(x, y, c);
    as_double.convertTo(picture, type);
    return picture;
}

}  // namespace

TEST(ReadPicture, GivesEveryPictureTheChannelsAskedForOrSaysWhatItHolds) {
    cv::Mat gray_float(48, 64, CV_32FC1);
    // The range goes past 1 so that clipping to 1 would show.
    cv::randu(gray_float, 0.0, 1.5);
    cv::Mat gray_float_as_colour;
    cv::cvtColor(gray_float, gray_float_as_colour, cv::COLOR_GRAY2BGR);
    cv::Mat gray_float_as_eight;  // as the library makes 8 bits of a colour PFM: saturated, not scaled
    // Without scaling, 0.4 becomes 0 and 1.2 becomes 1, where a factor of 255 would give 102 and
    // 255.
    gray_float_as_colour.convertTo(gray_float_as_eight, CV_8U);
    const int colour = cv::IMREAD_COLOR, deep = cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH;
    // PAM's colour channels: red, green, blue in the file; blue first shown.
    const auto rgb = [](auto v, int shift) {
        // Shown channel 0 takes file channel 2, so the pixel at 0,0 is 100, 50, 0. Channel 3, the
        // alpha, is never asked for: it is dropped, not blended in. A shift of 8 takes 16 bits
        // down to 8.
        return [v, shift](int x, int y, int c) { return double(v(x, y, 2 - c) >> shift); };
    };
    const auto gray = [](auto v, int shift) {
        // Ignores the channel asked for and gives the gray sample for all three; the alpha in
        // channel 1 plays no part.
        return [v, shift](int x, int y, int) { return double(v(x, y, 0) >> shift); };
    };
    const struct {
        const char* what;
        std::string bytes;
        int flags;
        cv::Mat want;  // empty: refused
        std::string message;
    } cases[] = {
        {"a gray PFM", fixtures::encoded(gray_float, ".pfm"), deep, gray_float_as_colour, ""},
        {"a gray PFM at 8 bits", fixtures::encoded(gray_float, ".pfm"), colour, gray_float_as_eight, ""},
        {"a gray float TIFF", fixtures::encoded(gray_float, ".tiff"), deep, gray_float_as_colour, ""},
        {"a gray float TIFF at 8 bits", fixtures::encoded(gray_float, ".tiff"), colour, {},
         line + "its samples are 32-bit floating point, which this program cannot show\n"},
        {"a 32-bit integer TIFF", fixtures::encoded(cv::Mat(48, 64, CV_32SC1, cv::Scalar(7)), ".tiff"), deep, {},
         line + "its samples are 32-bit integers, which this program cannot show\n"},
        {"a 16-bit signed TIFF", fixtures::encoded(cv::Mat(48, 64, CV_16SC1, cv::Scalar(-7)), ".tiff"), deep, {},
         line + "its samples are 16-bit signed integers, which this program cannot show\n"},
        {"an RGBA PAM", pam(4, 255, "RGB_ALPHA", eight_bits), colour, made(CV_8UC3, rgb(eight_bits, 0)), ""},
        {"a gray and alpha PAM", pam(2, 255, "GRAYSCALE_ALPHA", eight_bits), colour, made(CV_8UC3, gray(eight_bits, 0)),
         ""},
        {"a 16-bit RGBA PAM", pam(4, 65535, "RGB_ALPHA", sixteen_bits), deep, made(CV_16UC3, rgb(sixteen_bits, 0)), ""},
        {"a 16-bit RGBA PAM at 8 bits", pam(4, 65535, "RGB_ALPHA", sixteen_bits), colour,
         made(CV_8UC3, rgb(sixteen_bits, 8)), ""},
        {"a 16-bit gray and alpha PAM at 8 bits", pam(2, 65535, "GRAYSCALE_ALPHA", sixteen_bits), colour,
         made(CV_8UC3, gray(sixteen_bits, 8)), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(c.bytes);
        for (int run = 0; run < 3; ++run) {  // the same every time, whatever the heap held before
            // A buffer of 48 * 256 = 12288 bytes, as large as the 8-bit RGBA samples, is filled
            // with 1, 18 or 35 by run and then freed. Should the reader get this memory and leave
            // part of it unwritten, the result would differ between runs. The four headers share
            // the one buffer.
            std::vector<cv::Mat> litter(4, cv::Mat(48, 64 * 4, CV_8U, cv::Scalar(17 * run + 1)));
            litter.clear();
            CaptureStderr();
            const cv::Mat read = read_picture("prog", c.flags);
            EXPECT_EQ(GetCapturedStderr(), c.message);
            // A refused case ends here, its message already checked.
            ASSERT_EQ(read.empty(), c.want.empty());
            if (read.empty()) continue;
            ASSERT_EQ(read.type(), c.want.type());
            ASSERT_EQ(read.size(), c.want.size());
            EXPECT_EQ(cv::norm(read, c.want, cv::NORM_INF), 0);
        }
    }
    clear_picture();
}

// A thread of the library's that cannot start ends the program from inside
// the library (std::terminate): under an address-space limit that leaves
// room for the picture but not for a thread a processor, the reader keeps
// the library to fewer threads.
TEST(ReadPictureDeathTest, LeavesTheLibraryThreadsThatCanStartUnderAnAddressSpaceLimit) {
    // In this style the child runs the test again from its start, so the picture is encoded and
    // written there too, before the limit is set.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no thread of the library started yet
    const cv::Mat picture(1200, 1600, CV_8UC3, cv::Scalar(10, 20, 30));
    write_bytes(encode(picture, ".png"));
    const auto read_and_convert = [] {
            long pages = 0;
            // The first number in statm is the process's whole address space in pages, which is
            // what RLIMIT_AS limits.
            std::ifstream("/proc/self/statm") >> pages;
            // The picture's 9 bytes a pixel and the reader's 256 MB for the
            // windows, and 40 MB more: not a thread of the library's.
            const rlim_t space = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + 1200 * 1600 * 9 + (296u << 20);
            const rlimit limit{space, space};
            // Holds for the child process alone; the test program itself stays unlimited.
            setrlimit(RLIMIT_AS, &limit);
            const cv::Mat read = read_picture("prog", cv::IMREAD_COLOR);
            // What the windows would take of the reserve.
            mmap(nullptr, size_t(256) << 20, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            cv::Mat converted;
            // Work the library may spread over its threads, so this is where one that cannot start
            // would end the process.
            for (int i = 0; i < 20; ++i) cv::cvtColor(read, converted, cv::COLOR_RGB2YCrCb);
            // The child must exit by itself, since a death test fails when its statement returns.
            // An empty picture gives 2, and std::terminate ends by a signal, so neither passes for
            // the expected 0.
            std::exit(read.empty() ? 2 : 0);
    };
    EXPECT_EXIT(read_and_convert(), ::testing::ExitedWithCode(0), "");
    clear_picture();
}

// A photo partly downloaded: every cut of a progressive JPEG that the
// library's file loader shows is shown the same.
TEST(ReadPicture, ShowsEveryCutOfAProgressiveJpegAsTheLibrarysFileLoaderDoes) {
    cv::Mat picture = gradient();
    cv::Mat grain(picture.size(), CV_8UC3);
    // Noise gives the later scans detail to carry. Negative values saturate to 0 in 8 bits, so the
    // grain only brightens.
    cv::randn(grain, 0, 20);
    picture += grain;
    const std::string jpeg = fixtures::encoded(picture, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    int shown = 0;
    // Cuts at 1/24 to 23/24 of the file; the whole file is not among them.
    for (int part = 1; part < 24; ++part) {
        SCOPED_TRACE(part);
        write_bytes(jpeg.substr(0, jpeg.size() * size_t(part) / 24));
        CaptureStderr();
        const cv::Mat want = cv::imread(UNIT_PICTURE, cv::IMREAD_COLOR);
        const cv::Mat read = read_picture("prog", cv::IMREAD_COLOR);
        // Holds the output of both loaders, so it serves only to explain a failure and is not
        // compared.
        const std::string err = GetCapturedStderr();
        ASSERT_EQ(read.empty(), want.empty()) << err;
        if (want.empty()) continue;
        ++shown;
        EXPECT_EQ(cv::norm(read, want, cv::NORM_INF), 0);
    }
    // Without this the test would pass if both loaders refused every cut. At least 13 of the 23
    // must be shown.
    EXPECT_GT(shown, 12);
    clear_picture();
}

TEST(ReadPicture, ReadsEveryCutOfAJpegFollowedByZerosAsTheLibrarysFileLoaderDoes) {
    // Cut anywhere in its markers or just past them, then zeros written or
    // left as a sparse file's hole: the decoder goes through the zeros for a
    // marker that is not there.
    const cv::Mat flat(8, 8, CV_8UC3, cv::Scalar(40, 80, 120));
    for (const bool progressive : {false, true}) {
        const std::string jpeg =
            fixtures::encoded(flat, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, progressive ? 1 : 0});
        // 0xda is the start-of-scan marker, where the headers end and the first pixel data is
        // about to begin.
        const size_t first_scan = fixtures::jpeg_marker(jpeg, 0xda);
        ASSERT_LT(first_scan, jpeg.size());
        int refused = 0, shown = 0;
        // Starts at 3 to keep the bytes a JPEG is recognised by, and ends 23 bytes past the start
        // of the first scan's marker.
        for (size_t cut = 3; cut < std::min(jpeg.size(), first_scan + 24); ++cut) {
            for (const bool hole : {false, true}) {
                SCOPED_TRACE(std::string(progressive ? "progressive" : "baseline") + ", cut at " +
                             std::to_string(cut) + (hole ? ", then a hole" : ", then zeros"));
                // Holes are tried only at every 37th offset and at two chosen ones, before and
                // just inside the first scan, because each makes a file of 64 MB to go through.
                if (hole && cut % 37 != 0 && cut != first_scan - 40 && cut != first_scan + 4) continue;
                write_bytes(jpeg.substr(0, cut) + (hole ? std::string() : std::string(4096, '\0')));
                if (hole) {
                    // Extending a file this way makes the added part read as zeros without writing
                    // them.
                    ASSERT_EQ(truncate(UNIT_PICTURE, off_t(64) << 20), 0);
                }
                CaptureStderr();
                const cv::Mat want = cv::imread(UNIT_PICTURE, cv::IMREAD_COLOR);
                GetCapturedStderr();
                CaptureStderr();
                const cv::Mat read = read_picture("prog", cv::IMREAD_COLOR);
                const std::string err = GetCapturedStderr();
                ASSERT_EQ(read.empty(), want.empty());
                if (want.empty()) {
                    // Here the message is compared as well: a refusal has to give the usual line
                    // and nothing from the decoder.
                    EXPECT_EQ(err, damaged);
                    ++refused;
                    continue;
                }
                ++shown;
                EXPECT_EQ(err, "");
                EXPECT_EQ(cv::norm(read, want, cv::NORM_INF), 0);
            }
        }
        // Counted for each encoding by itself, so that both outcomes are known to have been
        // compared for baseline and for progressive files.
        EXPECT_GT(refused, 100);
        EXPECT_GE(shown, 10);
    }
    clear_picture();
}
