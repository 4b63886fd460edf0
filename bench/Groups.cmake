# One line per benchmark group: tavenor_add_bench(NAME SOURCES file.cpp LIBS lib...)
find_package(OpenSSL REQUIRED)
tavenor_add_bench(crypto SOURCES CryptoBench.cpp LIBS tavenor_crypto_core OpenSSL::Crypto ZLIB::ZLIB)
tavenor_add_bench(protected SOURCES ProtectedBench.cpp LIBS tavenor_protected_core)
