// Draws the sample picture that the project ships (docs/sample.jpg): a
// gradient sky, shapes of many brightnesses and colours, and a caption, so
// that every level of outliner's slider and every colour window has
// something to show.

#include <cstdio>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample OUT.jpg\n");
        return 2;
    }
    cv::Mat picture(360, 640, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            picture.at<cv::Vec3b>(y, x) = {static_cast<uchar>(200 - y * 150 / picture.rows),
                                           static_cast<uchar>(20 + x * 100 / picture.cols),
                                           static_cast<uchar>(20 + y * 60 / picture.rows)};
    // Ground, getting lighter to the right.
    for (int x = 0; x < picture.cols; ++x)
        cv::line(picture, {x, 270}, {x, 359}, cv::Scalar(30, 60 + x * 150 / picture.cols, 40));
    cv::circle(picture, {560, 120}, 45, cv::Scalar(60, 220, 255), cv::FILLED, cv::LINE_AA);
    cv::rectangle(picture, {60, 170}, {200, 300}, cv::Scalar(60, 60, 230), cv::FILLED);
    cv::rectangle(picture, {95, 220}, {135, 300}, cv::Scalar(20, 20, 20), cv::FILLED);
    const cv::Point roof[] = {{45, 170}, {130, 110}, {215, 170}};
    cv::fillConvexPoly(picture, roof, 3, cv::Scalar(30, 90, 150), cv::LINE_AA);
    cv::ellipse(picture, {360, 250}, {90, 40}, 0, 0, 360, cv::Scalar(200, 200, 200), cv::FILLED, cv::LINE_AA);
    cv::ellipse(picture, {360, 250}, {40, 16}, 0, 0, 360, cv::Scalar(90, 90, 90), cv::FILLED, cv::LINE_AA);
    for (int i = 0; i < 6; ++i)
        cv::rectangle(picture, {250 + 60 * i, 310}, {290 + 60 * i, 345},
                      cv::Scalar(255 - 40 * i, 50 * i, 40 * i + 40), cv::FILLED);
    cv::putText(picture, "outliner  tripane  duopane", {40, 50}, cv::FONT_HERSHEY_DUPLEX, 1.1,
                cv::Scalar(255, 255, 255), 2, cv::LINE_AA);
    return cv::imwrite(argv[1], picture, {cv::IMWRITE_JPEG_QUALITY, 92}) ? 0 : 1;
}
