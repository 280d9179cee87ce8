-- A Neovim session against shadercheck --lsp, driven by Neovim's own
-- language client: it opens the files the test wrote, waits for their
-- diagnostics, fixes one by an edit and waits for its diagnostics to clear,
-- and mends an included file in its buffer only, which shows its own
-- error while it is open.
-- Every finding is a line of the report file; "done" ends it.
local checker, dir, report_path = arg_checker, arg_dir, arg_report
local report = io.open(report_path, 'w')
local function say(line)
  report:write(line .. '\n')
  report:flush()
end

local client = vim.lsp.start_client({
  name = 'shadercheck',
  cmd = { checker, '--lsp' },
  root_dir = dir,
})
if not client then
  say('no client')
  vim.cmd('qa!')
end

local function open(name)
  vim.cmd('edit ' .. vim.fn.fnameescape(dir .. '/' .. name))
  local buf = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(buf, client)
  return buf
end

local function wait_for(buf, want)
  return vim.wait(60000, function()
    return want(vim.diagnostic.get(buf))
  end, 20)
end

local function describe(label, buf)
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    say(string.format('%s %d %d %s', label, d.lnum + 1, d.severity, d.message))
  end
end

-- A composite file with an error, then the edit that fixes it.
local lit = open('lit.glsl')
if wait_for(lit, function(list) return #list > 0 end) then
  describe('lit', lit)
else
  say('lit timeout')
end
local lines = vim.api.nvim_buf_get_lines(lit, 0, -1, false)
for i, line in ipairs(lines) do
  lines[i] = line:gsub('hh', '1.0')
end
vim.api.nvim_buf_set_lines(lit, 0, -1, false, lines)
if wait_for(lit, function(list) return #list == 0 end) then
  say('lit cleared')
else
  say('lit not cleared')
end

-- A link error between a composite file's stages.
local unlinked = open('unlinked.glsl')
if wait_for(unlinked, function(list) return #list > 0 end) then
  describe('unlinked', unlinked)
else
  say('unlinked timeout')
end

-- An error inside an included file.
local shaded = open('shaded.glsl')
if wait_for(shaded, function(list) return #list > 0 end) then
  describe('shaded', shaded)
else
  say('shaded timeout')
end

-- The included file opened and mended in its buffer, not saved: the
-- including file's diagnostics follow the buffer.
local common = open('common.glsl')
-- Open, the included file shows its own error, checked through its includer.
if wait_for(common, function(list) return #list > 0 end) then
  describe('common', common)
else
  say('common timeout')
end
local included = vim.api.nvim_buf_get_lines(common, 0, -1, false)
for i, line in ipairs(included) do
  included[i] = line:gsub('lvl', '1.0')
end
vim.api.nvim_buf_set_lines(common, 0, -1, false, included)
if wait_for(shaded, function(list) return #list == 0 end) then
  say('shaded cleared by the unsaved include')
else
  say('shaded not cleared')
  describe('shaded', shaded)
end
if wait_for(common, function(list) return #list == 0 end) then
  say('common cleared')
else
  say('common not cleared')
  describe('common', common)
end

say('done')
report:close()
vim.lsp.stop_client(client)
vim.wait(5000, function() return vim.lsp.get_client_by_id(client) == nil end, 20)
vim.cmd('qa!')
