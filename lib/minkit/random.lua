-- placeholder, replaced by the random generator
return {}
