# Installs the build into a scratch prefix and checks what a desktop needs:
# the program with its web process extension and its picture decoder, the desktop entry named after the bundle identifier (valid
# by desktop-file-validate, name "Quelm", its icon), the icon in hicolor in the sizes a desktop uses, and
# the package's dependency on the opener of links, and that only the package's build becomes the .deb.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/usr
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()
set(entry ${WORK}/usr/share/applications/ch.morvantel.studio.desktop)
foreach(file ${WORK}/usr/bin/quelm ${WORK}/usr/lib/quelm/web-extensions/libquelm-bridge.so
    ${WORK}/usr/lib/quelm/quelm-image-decoder ${entry})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND desktop-file-validate ${entry} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
file(STRINGS ${entry} lines)
foreach(expected "Name=Quelm" "Icon=ch.morvantel.studio" "Exec=quelm")
  list(FIND lines "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks ${expected}")
  endif()
endforeach()

# Each size a PNG of its own size: width and height are the IHDR's first
# eight bytes, at offset 16.
foreach(size 48 64 128 256 512)
  set(icon ${WORK}/usr/share/icons/hicolor/${size}x${size}/apps/ch.morvantel.studio.png)
  if(NOT EXISTS ${icon})
    message(FATAL_ERROR "not installed: ${icon}")
  endif()
  file(READ ${icon} header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${header} 0 8 width_hex)
  string(SUBSTRING ${header} 8 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT width EQUAL size OR NOT height EQUAL size)
    message(FATAL_ERROR "${icon} is ${width} × ${height}, not ${size} × ${size}")
  endif()
endforeach()

# Without xdg-open links would open nowhere on a fresh machine.
file(STRINGS ${BUILD}/CPackConfig.cmake depends REGEX "CPACK_DEBIAN_PACKAGE_DEPENDS")
if(NOT depends MATCHES "xdg-utils")
  message(FATAL_ERROR "the package does not depend on xdg-utils: ${depends}")
endif()

# Only the package's own build (scripts/paket.sh) may become the .deb: its
# program tells its pages that it was installed from it. CPack refuses any
# other build, whose program would say it was not.
file(STRINGS ${BUILD}/CMakeCache.txt paketart REGEX "^QUELM_PAKETART:")
if(NOT paketart MATCHES "=deb$")
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${WORK}/paket WORKING_DIRECTORY ${BUILD}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(GLOB packed ${WORK}/paket/*.deb)
  if(rc EQUAL 0 OR packed OR NOT out MATCHES "scripts/paket\\.sh")
    message(FATAL_ERROR "CPack packed a build that is not the package's (${rc}, ${packed}): ${out}")
  endif()
endif()
