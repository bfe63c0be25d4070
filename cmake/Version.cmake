# The release version: the Debian packages, the ZIPs and the installers carry it.
# (The executable's own version record says 0.4.3.0 whatever this is; that value
# belongs to the program, see src/CMakeLists.txt.)
set(KMX_VERSION 0.4.3.0)
