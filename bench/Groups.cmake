# One line per benchmark group: tavenor_add_bench(NAME SOURCES file.cpp LIBS lib...)
find_package(OpenSSL REQUIRED)
tavenor_add_bench(crypto SOURCES CryptoBench.cpp LIBS tavenor_crypto_core OpenSSL::Crypto ZLIB::ZLIB)
tavenor_add_bench(protected SOURCES ProtectedBench.cpp LIBS tavenor_protected_core)
tavenor_add_bench(ownformats SOURCES OwnFormatsBench.cpp LIBS tavenor_imagepack_own)
tavenor_add_bench(images SOURCES ImagesBench.cpp LIBS tavenor_imagepack)
tavenor_add_bench(faxg3 SOURCES FaxG3Bench.cpp LIBS tavenor_imagepack_own TIFF::TIFF)
tavenor_add_bench(commands SOURCES CommandsBench.cpp LIBS tavenor_protected_core tavenor_delete
    tavenor_imagepack)
