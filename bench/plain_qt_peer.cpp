// The floor of a start with Qt: a plain Qt program, linked with the same
// image library, that reads the picture, makes what a program shows from it
// and shows each picture in a window of its own, each mapped once with its
// picture at its size, shrunk to fit the screen's free area where it is
// larger (as our programs shrink theirs). It is the measuring stick of the
// start bench.
//   plain-qt-peer outliner|tripane|duopane PICTURE

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QPixmap>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "saturate_sv.hpp"

namespace {

// A window holding `picture`, not shown yet.
QLabel* window_of(const char* title, const cv::Mat& picture) {
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const double scale = std::min({1.0, free.width() / static_cast<double>(picture.cols),
                                   free.height() / static_cast<double>(picture.rows)});
    cv::Mat fitted = picture;
    if (scale < 1.0) cv::resize(picture, fitted, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::Mat rgb;
    cv::cvtColor(fitted, rgb, fitted.channels() == 1 ? cv::COLOR_GRAY2RGB : cv::COLOR_BGR2RGB);
    const QImage image(rgb.data, rgb.cols, rgb.rows, static_cast<int>(rgb.step), QImage::Format_RGB888);
    auto* label = new QLabel;
    label->setWindowTitle(title);
    label->setPixmap(QPixmap::fromImage(image));
    label->setContentsMargins(0, 0, 0, 0);
    label->setFixedSize(rgb.cols, rgb.rows);
    return label;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string program = argc > 1 ? argv[1] : "";
    const cv::Mat img = cv::imread(argc > 2 ? argv[2] : "", cv::IMREAD_COLOR);
    if (img.empty()) {
        std::fprintf(stderr, "usage: plain-qt-peer outliner|tripane|duopane PICTURE\n");
        return 2;
    }
    std::vector<QLabel*> windows;
    if (program == "outliner") {
        cv::Mat gray;
        std::vector<std::vector<cv::Point>> found;
        cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);
        cv::threshold(gray, gray, 100, 255, cv::THRESH_BINARY);
        cv::findContours(gray, found, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        gray.setTo(0);
        cv::drawContours(gray, found, -1, cv::Scalar::all(255), 1, cv::LINE_8);
        windows.push_back(window_of("Contours", gray));
    } else if (program == "tripane") {
        cv::Mat tinted = img.clone(), img2, img3;
        cv::cvtColor(img, img2, cv::COLOR_RGB2YCrCb);
        cv::cvtColor(img, img3, cv::COLOR_RGB2GRAY);
        saturate_sv(tinted);
        windows.push_back(window_of("Nama windows1", tinted));
        windows.push_back(window_of("Nama windows2 YCRCB", img2));
        windows.push_back(window_of("Nama windows3 HSV", img3));
    } else if (program == "duopane") {
        cv::Mat img2;
        cv::cvtColor(img, img2, cv::COLOR_RGB2YCrCb);
        windows.push_back(window_of("Nama windows", img));
        windows.push_back(window_of("Nama windows1", img2));
    }
    for (QLabel* w : windows) w->show();  // every picture ready first
    const int status = QApplication::exec();
    for (QLabel* w : windows) delete w;
    return status;
}
