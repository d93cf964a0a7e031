# The Linux implementations of the platform headers (src/platform/*.h) and the system
# libraries they use. The main library's source list leaves src/platform/*/ to the
# platform's fragment, so a second platform is one more fragment beside this one.
file(GLOB OMBRIK_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/linux/*.cpp)
# The executable's own part (the heart-rate reader and the loading of the roles' library)
# takes only these; the rest goes to the main library.
set(OMBRIK_PLATFORM_ENTRY_SOURCES ble.cpp library.cpp paths.cpp)
list(TRANSFORM OMBRIK_PLATFORM_ENTRY_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/src/platform/linux/)
list(REMOVE_ITEM OMBRIK_PLATFORM_SOURCES ${OMBRIK_PLATFORM_ENTRY_SOURCES})
target_sources(ombrik_entry PRIVATE ${OMBRIK_PLATFORM_ENTRY_SOURCES})
# Bluetooth LE (the heart-rate reader) through Qt Bluetooth over BlueZ.
target_link_libraries(ombrik_entry PUBLIC Qt6::Bluetooth ${CMAKE_DL_LIBS})
target_sources(ombrik_lib PRIVATE ${OMBRIK_PLATFORM_SOURCES})
# Xlib (with the X shape extension) where Qt has no call for a window's state, XCB where
# many answers are asked at once (the stacking probe), and XInput 2 for the keyboard
# watch of the hotkeys.
find_package(X11 REQUIRED)
target_link_libraries(ombrik_lib PUBLIC X11::X11 X11::Xext X11::Xi X11::xcb)
# The joysticks (SDL2), the controllers' raw reports (hidapi over hidraw) and the MIDI
# inputs (RtMidi over the ALSA sequencer).
find_package(PkgConfig REQUIRED)
pkg_check_modules(OMBRIK_DEVICES REQUIRED IMPORTED_TARGET sdl2 hidapi-hidraw rtmidi alsa)
target_link_libraries(ombrik_lib PUBLIC PkgConfig::OMBRIK_DEVICES)
# The chat beeps: Qt Multimedia's audio sink over PulseAudio.
target_link_libraries(ombrik_lib PUBLIC Qt6::Multimedia)
