if(VELDOR_SANITIZE)
  # float-cast-overflow is not part of "undefined" in every compiler: named so
  # a double converted to an integer it does not fit is always reported.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
