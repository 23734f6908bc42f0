# The Debian packages the project needs, sourced by ./run, ./test and ./package.
BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config ccache
    qt6-base-dev qt6-qpa-plugins libqt6sql6-sqlite libqt6sql6-psql
    libxlsxwriter-dev libpugixml-dev libminizip-dev libcurl4-openssl-dev libsodium-dev libssl-dev libpq-dev zlib1g-dev
    fonts-dejavu-core fonts-liberation2
)
# ./package: the release build and what makes and checks the Debian package.
PACKAGE_PACKAGES=(
    "${BUILD_PACKAGES[@]}"
    dpkg-dev help2man librsvg2-bin
    lintian desktop-file-utils appstream
)
TEST_PACKAGES=(
    "${BUILD_PACKAGES[@]}"
    libgtest-dev libgmock-dev
    clang-format
    xvfb xauth
    python3 python3-openpyxl python3-aiosmtpd
    postgresql
    unrtf
    poppler-utils
    sqlite3
)
