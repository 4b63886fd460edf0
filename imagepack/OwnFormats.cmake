# Our own readers (BMP, PCX and DCX, TGA, PSD, PBM/PGM/PPM, ICO and CUR, WBMP, raw G3 fax), and
# the PNG reader that icons with PNG images use too.
add_library(tavenor_imagepack_own STATIC ImageTypes.cpp OwnFormats.cpp OwnFormatsSupport.cpp
    BmpFormat.cpp IcoFormat.cpp PcxFormat.cpp PnmFormat.cpp PsdFormat.cpp TgaFormat.cpp
    WbmpFormat.cpp FaxG3Codes.cpp FaxG3Format.cpp ByteSource.cpp PngFormat.cpp)
target_link_libraries(tavenor_imagepack_own PUBLIC tavenor_platform Qt6::Gui PRIVATE PNG::PNG)
