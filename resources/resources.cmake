# The monochrome symbol icons, compiled into the core library as ":/icons/<name>.svg" and tinted
# at run time. Other resources (desktop file, metainfo) are installed, not compiled in.
file(GLOB velloby_icon_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/*.svg)
qt_add_resources(VellobyCore "velloby_icons" PREFIX "/" BASE resources FILES ${velloby_icon_files})
