# Run by CPack before it packs. Only the build configured for the package
# may become the .deb: the program of any other build tells its pages that
# it was not installed from a package (quelm.app.bundleType() is null).
if(NOT CPACK_QUELM_PAKETART STREQUAL "deb")
  message(FATAL_ERROR "This build is not the package's (QUELM_PAKETART is not \"deb\"); "
                      "build the .deb with scripts/paket.sh.")
endif()
