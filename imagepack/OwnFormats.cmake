# Our own readers (BMP, PCX and DCX, TGA, PSD, PBM/PGM/PPM, ICO and CUR, WBMP, raw G3 fax).
add_library(tavenor_imagepack_own STATIC ImageTypes.cpp OwnFormats.cpp OwnFormatsSupport.cpp
    BmpFormat.cpp IcoFormat.cpp PcxFormat.cpp PnmFormat.cpp PsdFormat.cpp TgaFormat.cpp
    WbmpFormat.cpp FaxG3Codes.cpp FaxG3Format.cpp)
target_link_libraries(tavenor_imagepack_own PUBLIC Qt6::Gui)
