# lld links the hundred-odd test programs three to four times faster than the
# default linker (most with Qt Quick, and with debug information in the
# sanitizer builds), which is most of a small machine's build time after
# compiling. Where it is not installed the default linker is used.
find_program(QV_LLD NAMES ld.lld)
if(QV_LLD)
  add_link_options(-fuse-ld=lld)
endif()
