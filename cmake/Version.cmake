# What the program is called and its versions, each written here once: the build hands them on
# to the executable's version record, the code (src/CMakeLists.txt), the manifest, the installed
# files and the release packages (packaging/CMakeLists.txt includes this file too).

# The program's name: its executable's file name, the window's first title, the application's
# name (the one-instance rule goes by it) and the name the packages and installers show.
set(KMX_PROGRAM_NAME KMXUpdateProgram)
set(KMX_VENDOR KMX)

# The release version: the Debian packages, the ZIPs and the installers carry it.
set(KMX_VERSION 0.4.3.0)

# The executable's own version record (its file and product version): a value that belongs to
# the program and stays whatever the release version is.
set(KMX_EXECUTABLE_VERSION 0.4.3.0)

# The version the application object reports to the toolkit: the program's own value as well.
set(KMX_APPLICATION_VERSION 0.0.0.1)
