if(VELDOR_SANITIZE)
  # float-cast-overflow is not part of "undefined" in every compiler: named so
  # a double converted to an integer it does not fit is always reported.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
# The fuzz target's coverage reaches into every library it links.
if(VELDOR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
