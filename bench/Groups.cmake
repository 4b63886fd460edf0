# One line per benchmark group: tavenor_add_bench(NAME SOURCES file.cpp LIBS lib...)
find_package(OpenSSL REQUIRED)
tavenor_add_bench(crypto SOURCES CryptoBench.cpp LIBS tavenor_crypto_core OpenSSL::Crypto ZLIB::ZLIB)
tavenor_add_bench(protected SOURCES ProtectedBench.cpp LIBS tavenor_protected_core)
tavenor_add_bench(ownformats SOURCES OwnFormatsBench.cpp LIBS tavenor_imagepack_own)
tavenor_add_bench(images SOURCES ImagesBench.cpp ${CMAKE_SOURCE_DIR}/tests/imagepack/ImageFixtures.cpp
    LIBS tavenor_imagepack tavenor_benchphotos JPEG::JPEG PNG::PNG TIFF::TIFF GIF::GIF)
# Our side of the thumbnail comparison, timed as a whole process like the reference tool.
add_executable(bench_thumbnail_tool ThumbnailTool.cpp)
target_link_libraries(bench_thumbnail_tool PRIVATE tavenor_imagepack Qt6::Gui)
target_compile_definitions(bench_images PRIVATE
    TAVENOR_THUMBNAIL_TOOL="$<TARGET_FILE:bench_thumbnail_tool>")
add_dependencies(bench_images bench_thumbnail_tool)
tavenor_add_bench(faxg3 SOURCES FaxG3Bench.cpp LIBS tavenor_imagepack_own TIFF::TIFF)
tavenor_add_bench(writers SOURCES WritersBench.cpp LIBS tavenor_imaging_save tavenor_benchphotos)
# The hostile files are the tests' own, made by the same fixture writers.
tavenor_add_bench(bounds SOURCES BoundsBench.cpp
    ${CMAKE_SOURCE_DIR}/tests/imagepack/ImageFixtures.cpp
    ${CMAKE_SOURCE_DIR}/tests/imagepack/HostileFiles.cpp
    LIBS tavenor_imagepack tavenor_benchphotos JPEG::JPEG PNG::PNG TIFF::TIFF GIF::GIF ZLIB::ZLIB)
tavenor_add_bench(folders SOURCES FoldersBench.cpp LIBS tavenor_app)
tavenor_add_bench(bin SOURCES BinBench.cpp LIBS tavenor_bin)
tavenor_add_bench(view SOURCES ViewBench.cpp LIBS tavenor_imagepack_widgets tavenor_benchphotos GIF::GIF)
tavenor_add_bench(stego SOURCES StegoBench.cpp LIBS tavenor_stego_core tavenor_imagepack)
tavenor_add_bench(slideshow SOURCES SlideshowBench.cpp SlideshowBuildReference.cpp
    LIBS tavenor_slideshow tavenor_player tavenor_benchphotos OpenSSL::Crypto PkgConfig::TURBOJPEG
    JPEG::JPEG)
tavenor_add_bench(commands SOURCES CommandsBench.cpp PhotoEncryptReference.cpp
    LIBS tavenor_protected_core tavenor_delete tavenor_commands OpenSSL::Crypto
    PkgConfig::TURBOJPEG tavenor_imagepack)
tavenor_add_bench(lossless SOURCES LosslessBench.cpp LIBS tavenor_imaging_jpegtrans tavenor_benchphotos)
tavenor_add_bench(colors SOURCES ColorsBench.cpp LIBS tavenor_imagepack tavenor_benchphotos)
tavenor_add_bench(transitions SOURCES TransitionsBench.cpp LIBS tavenor_imagepack tavenor_benchphotos)
tavenor_add_bench(transfer SOURCES TransferBench.cpp LIBS tavenor_platform)
tavenor_add_bench(print SOURCES PrintBench.cpp LIBS tavenor_imaging_print tavenor_benchphotos)
tavenor_add_bench(edits SOURCES EditsBench.cpp LIBS tavenor_imagepack tavenor_benchphotos)
tavenor_add_bench(preview SOURCES PreviewBench.cpp LIBS tavenor_app tavenor_benchphotos)
