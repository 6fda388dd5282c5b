// Entry point of the GUI tests: one QApplication for the whole run, on the
// offscreen platform unless the caller chose another. With VANTOREL_TEST_FONT
// naming one of the font sets the build writes (tests/CMakeLists.txt), Qt
// draws with that family; a machine without it fails the run rather than
// testing the layout in some other font.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFontInfo>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* font = std::getenv("VANTOREL_TEST_FONT");
    const std::string fontKey = font ? font : "";
    if (!fontKey.empty()) {
        const std::string config = std::string(VANTOREL_TEST_FONTS) + "/" + fontKey + ".conf";
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
    }
    QApplication app(argc, argv);
    if (!fontKey.empty()) {
        const QString drawn = QFontInfo(QApplication::font()).family();
        if (QString(drawn).remove(' ') != QString::fromStdString(fontKey)) {
            std::fprintf(stderr, "The font set %s is not installed here (Qt draws with %s): run tools/deps.sh.\n",
                         fontKey.c_str(), qPrintable(drawn));
            return 1;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
