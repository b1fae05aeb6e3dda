# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
if(HOVERLINK_WERROR)
  add_compile_options(-Werror)
endif()
if(HOVERLINK_SANITIZE)
  add_compile_options(-fsanitize=${HOVERLINK_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${HOVERLINK_SANITIZE})
endif()
