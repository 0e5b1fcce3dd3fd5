# Our own targets build warning-free; call veldor_warnings(target) on each.
function(veldor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference
    -Wformat=2 -Werror=format-security -Werror=return-type)
endfunction()
